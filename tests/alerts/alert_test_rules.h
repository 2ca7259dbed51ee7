// Rules for the alert tests, written as the rules file holds them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alerts/rules_file.h"

inline std::vector<AlertRule> TestRules(const std::string& rulesList) {
    std::string problem;
    auto rules = ParseRules(R"({"rules":)" + rulesList + "}", problem);
    EXPECT_TRUE(rules) << problem;
    return rules ? std::move(*rules) : std::vector<AlertRule>{};
}

// What a sink behind the stage saw of each page, copied while the page lived.
struct SeenPage {
    std::string json;
    std::string highlight;
    std::vector<std::string> alerts;
};
