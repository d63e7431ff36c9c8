#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "config/credentials.h"

// Tests keep secrets here instead of in the user's own keyring.
namespace corvalith::config {

// A credential store in memory that can be switched off, to stand for a system without one.
struct FakeVault {
    std::map<std::string, std::string> entries;
    bool available = true;
    int operations = 0;
};

class FakeCredentialStore : public CredentialStore
{
public:
    explicit FakeCredentialStore(std::shared_ptr<FakeVault> vault) : _vault(std::move(vault)) {}

    std::optional<std::string> read(const std::string& key) override
    {
        answer();
        const auto it = _vault->entries.find(key);
        return it == _vault->entries.end() ? std::nullopt : std::optional(it->second);
    }
    void write(const std::string& key, const std::string& value) override
    {
        answer();
        _vault->entries[key] = value;
    }
    void remove(const std::string& key) override
    {
        answer();
        _vault->entries.erase(key);
    }

private:
    void answer()
    {
        ++_vault->operations;
        if (!_vault->available)
            throw CredentialStoreError("The name org.freedesktop.secrets was not provided by any .service files");
    }
    std::shared_ptr<FakeVault> _vault;
};

} // namespace corvalith::config
