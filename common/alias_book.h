// What the user knows about each RIC: its name, the colour it is shown in, the national variant
// of the 7-bit code its text uses and whether it is announced to home automation. One book for
// the window, the command-line tool and the filter stages behind the decoders; plain data, free of
// Qt, so every front end and stage reads the same entries.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

struct AliasEntry {
    std::string name;
    // "#rrggbb", or empty for the default colour.
    std::string colour;
    // A charset code such as "de"; empty for the program-wide choice.
    std::string charset;
    // Announced as an entity of its own to home automation (MQTT discovery).
    bool announce = false;

    bool operator==(const AliasEntry&) const = default;
};

class AliasBook {
  public:
    // nullptr for a RIC the book does not know.
    const AliasEntry* Find(std::int32_t ric) const {
        const auto found = entries_.find(ric);
        return found != entries_.end() ? &found->second : nullptr;
    }
    // "" for a RIC without a name.
    std::string Name(std::int32_t ric) const {
        const AliasEntry* entry = Find(ric);
        return entry != nullptr ? entry->name : std::string();
    }
    void Set(std::int32_t ric, AliasEntry entry) { entries_[ric] = std::move(entry); }
    void Remove(std::int32_t ric) { entries_.erase(ric); }
    const std::map<std::int32_t, AliasEntry>& entries() const { return entries_; }

  private:
    std::map<std::int32_t, AliasEntry> entries_;
};
