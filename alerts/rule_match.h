// Whether a rule picks out a page: every field the rule sets must match.
#pragma once

#include "alerts/alert_rule.h"
#include "common/alias_book.h"
#include "decoder/page_record.h"

bool RuleMatches(const AlertRule& rule, const PageRecord& page, const AliasBook& aliases);
