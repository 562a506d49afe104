#pragma once

// A key store held in memory, for tests: the same contract as the system
// store, plus switches that make one operation on one entry fail (a failing
// Get fails `get_lossy` too) and an optional limit on the length of a stored
// text.

#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "os/key_store.hpp"
#include "support/utf8.hpp"

namespace os {

class MemoryKeyStore final : public KeyStore {
public:
    enum class Operation { Get, Set, Delete };

    support::Result<std::optional<std::string>> get(std::string_view entry) override {
        std::lock_guard lock(mutex_);
        if (auto failure = failure_for(Operation::Get, entry)) return support::fail(*failure);
        auto found = entries_.find(entry);
        if (found == entries_.end()) return std::optional<std::string>();
        if (!support::is_valid_utf8(found->second)) return support::fail(std::string(KEYSTORE_DATA_NOT_TEXT));
        return std::optional<std::string>(found->second);
    }

    support::Result<std::optional<std::string>> get_lossy(std::string_view entry) override {
        std::lock_guard lock(mutex_);
        if (auto failure = failure_for(Operation::Get, entry)) return support::fail(*failure);
        auto found = entries_.find(entry);
        if (found == entries_.end()) return std::optional<std::string>();
        std::string text;
        support::append_utf8_replacing_invalid(text, found->second);
        return std::optional<std::string>(std::move(text));
    }

    support::Result<void> set(std::string_view entry, std::string_view text) override {
        std::lock_guard lock(mutex_);
        if (auto failure = failure_for(Operation::Set, entry)) return support::fail(*failure);
        if (!support::is_valid_utf8(text)) return support::fail(std::string(KEYSTORE_TEXT_NOT_UTF8));
        if (limit_ && text.size() > limit_->first) return support::fail(limit_->second);
        entries_.insert_or_assign(std::string(entry), std::string(text));
        return {};
    }

    support::Result<void> delete_entry(std::string_view entry) override {
        std::lock_guard lock(mutex_);
        if (auto failure = failure_for(Operation::Delete, entry)) return support::fail(*failure);
        if (auto found = entries_.find(entry); found != entries_.end()) entries_.erase(found);
        return {};
    }

    // Every later `operation` on `entry` fails with `error`.
    void fail(Operation operation, std::string entry, std::string error) {
        std::lock_guard lock(mutex_);
        failures_.insert_or_assign({operation, std::move(entry)}, std::move(error));
    }
    void clear_failures() {
        std::lock_guard lock(mutex_);
        failures_.clear();
    }

    // A text longer than `max_bytes` is refused with `error` and not stored.
    void limit_text(std::size_t max_bytes, std::string error) {
        std::lock_guard lock(mutex_);
        limit_.emplace(max_bytes, std::move(error));
    }

    // Test set-up and inspection, outside the contract: `put` stores any
    // bytes, as another program could.
    void put(std::string entry, std::string text) {
        std::lock_guard lock(mutex_);
        entries_.insert_or_assign(std::move(entry), std::move(text));
    }
    std::map<std::string, std::string, std::less<>> entries() const {
        std::lock_guard lock(mutex_);
        return entries_;
    }

private:
    std::optional<std::string> failure_for(Operation operation, std::string_view entry) const {
        auto found = failures_.find({operation, std::string(entry)});
        if (found == failures_.end()) return std::nullopt;
        return found->second;
    }

    mutable std::mutex mutex_;
    std::map<std::string, std::string, std::less<>> entries_;
    std::map<std::pair<Operation, std::string>, std::string> failures_;
    std::optional<std::pair<std::size_t, std::string>> limit_;
};

}  // namespace os
