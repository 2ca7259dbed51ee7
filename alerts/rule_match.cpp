#include "alerts/rule_match.h"

#include <algorithm>
#include <cctype>

namespace {

bool SameLetters(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

bool RicMatches(const AlertRule& rule, std::int32_t ric) {
    if (rule.rics.empty()) return true;
    return std::ranges::any_of(rule.rics, [ric](const RicRange& range) {
        return ric >= range.first && ric <= range.last;
    });
}

bool AliasMatches(const AlertRule& rule, std::int32_t ric, const AliasBook& aliases) {
    if (!rule.alias) return true;
    const AliasEntry* entry = aliases.Find(ric);
    return entry != nullptr && SameLetters(entry->name, *rule.alias);
}

bool FrequencyMatches(const AlertRule& rule, std::int64_t frequencyHz) {
    if (!rule.frequencyHz) return true;
    // A page of unknown channel is not on the one the rule names.
    if (frequencyHz <= 0) return false;
    const std::int64_t distance = frequencyHz > *rule.frequencyHz ? frequencyHz - *rule.frequencyHz
                                                                  : *rule.frequencyHz - frequencyHz;
    return distance <= rule.frequencyToleranceHz;
}

}  // namespace

bool RuleMatches(const AlertRule& rule, const PageRecord& page, const AliasBook& aliases) {
    // The cheap fields first: most rules of a long list fail on the RIC and never run a pattern.
    if (!RicMatches(rule, page.ric)) return false;
    if (rule.protocol && *rule.protocol != page.protocol) return false;
    if (!FrequencyMatches(rule, page.frequencyHz)) return false;
    if (!AliasMatches(rule, page.ric, aliases)) return false;
    return !rule.textPattern || rule.textPattern->FoundIn(page.text);
}
