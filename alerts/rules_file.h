// The rules file both front ends read: `--rules FILE` in pelorand-cli, the rules editor's file in
// the window's settings folder. JSON; a bad rule or file is refused whole, with one sentence that
// names the rule and the field.
//
//   {"rules": [{"name": "Fire", "match": {"ric": ["1234000", "1200000-1200099"], "text": "fire"},
//               "actions": {"highlight": "#ff8080", "command": ["notify-send", "{text}"]}}]}
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "alerts/alert_rule.h"

// Larger files are refused before they are read: a rules file is written by hand or by the editor.
inline constexpr std::size_t kMaxRulesFileBytes = 1 << 20;

// The rules, or nullopt with the reason in `problem` ("rule 2 (\"Fire\"): \"ric\": ...").
std::optional<std::vector<AlertRule>> ParseRules(std::string_view json, std::string& problem);
// The file's rules, or nullopt with the reason (which names the file) in `problem`.
std::optional<std::vector<AlertRule>> LoadRules(const std::string& path, std::string& problem);

// The rules as the file holds them, for the editor to save; ParseRules reads it back the same.
std::string RulesJson(const std::vector<AlertRule>& rules);
// Writes the file whole (through a temporary beside it); the reason when it could not.
std::optional<std::string> SaveRules(const std::string& path, const std::vector<AlertRule>& rules);
