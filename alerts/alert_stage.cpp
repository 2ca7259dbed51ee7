#include "alerts/alert_stage.h"

#include <unistd.h>

#include "alerts/page_fields.h"
#include "alerts/rule_match.h"
#include "decoder/page_json.h"

void AlertStage::TroubleLine::Say(const std::string& rule, const std::string& phrase) {
    const std::lock_guard lock(mutex);
    if (report) report("Alert rule \"" + rule + "\": " + phrase + ".");
}

void AlertStage::SetTroubleReport(TroubleReport report) {
    const std::lock_guard lock(troubles_->mutex);
    troubles_->report = std::move(report);
}

std::vector<AlertStage::ArmedRule> AlertStage::Armed(std::vector<AlertRule> rules) const {
    std::vector<ArmedRule> armed;
    armed.reserve(rules.size());
    for (AlertRule& rule : rules) {
        ArmedRule one{std::move(rule), nullptr, nullptr};
        const auto report = [line = troubles_, name = one.rule.name](const std::string& phrase) {
            line->Say(name, phrase);
        };
        if (!one.rule.command.empty())
            one.command = std::make_unique<CommandRunner>(one.rule.commandTimeout, report);
        if (!one.rule.post.empty())
            one.post =
                std::make_unique<HttpPoster>(HttpPoster::Settings{.url = one.rule.post,
                                                                  .retries = one.rule.postRetries,
                                                                  .timeout = one.rule.postTimeout},
                                             report);
        armed.push_back(std::move(one));
    }
    return armed;
}

void AlertStage::SetRules(std::vector<AlertRule> rules, std::chrono::milliseconds patience) {
    std::vector<ArmedRule> fresh = Armed(std::move(rules));
    {
        const std::lock_guard lock(mutex_);
        armed_.swap(fresh);
    }
    // The old rules' threads end outside the lock: decoding goes on meanwhile.
    Ended(fresh, patience);
}

void AlertStage::SetAliases(AliasBook aliases) {
    const std::lock_guard lock(mutex_);
    aliases_ = std::move(aliases);
}

void AlertStage::SetWindowActions(WindowActions actions) {
    const std::lock_guard lock(mutex_);
    windowActions_ = std::move(actions);
}

void AlertStage::Accept(const PageRecord& page) {
    std::unique_lock lock(mutex_);
    matched_.clear();
    matchedRules_.clear();
    std::string_view highlight;
    for (ArmedRule& armed : armed_) {
        if (!RuleMatches(armed.rule, page, aliases_)) continue;
        matched_.push_back(armed.rule.name);
        matchedRules_.push_back(&armed);
        if (highlight.empty()) highlight = armed.rule.highlight;
    }
    if (matched_.empty()) {
        lock.unlock();
        next_.Accept(page);
        return;
    }
    PageRecord marked = page;
    marked.alerts = matched_;
    marked.highlight = highlight;
    // The record is written once, and only when a webhook wants it.
    std::string json;
    for (ArmedRule* armed : matchedRules_) {
        if (armed->post && json.empty()) json = PageJson(marked);
        Act(*armed, marked, json);
    }
    // The names stay with the page through the sinks: the lock keeps new rules out until then.
    next_.Accept(marked);
}

void AlertStage::Act(ArmedRule& armed, const PageRecord& marked, const std::string& json) {
    const AlertRule& rule = armed.rule;
    if ((rule.sound || rule.notify) && windowActions_) windowActions_(rule, marked);
    if (armed.command) {
        const std::vector<PageField> fields =
            PageFields(marked, aliases_.Name(marked.ric), rule.name);
        armed.command->Offer(SubstitutedArguments(rule.command, fields),
                             CommandEnvironment(fields, environ));
    }
    if (armed.post) armed.post->Offer(json);
}

std::vector<std::string> AlertStage::Disarm(std::chrono::milliseconds patience, bool rearm) {
    std::vector<ArmedRule> old;
    {
        const std::lock_guard lock(mutex_);
        old.swap(armed_);
    }
    std::vector<std::string> troubles = Ended(old, patience);
    if (rearm) {
        std::vector<AlertRule> rules;
        for (ArmedRule& armed : old) rules.push_back(std::move(armed.rule));
        std::vector<ArmedRule> fresh = Armed(std::move(rules));
        const std::lock_guard lock(mutex_);
        armed_.swap(fresh);
    }
    return troubles;
}

std::vector<std::string> AlertStage::Ended(std::vector<ArmedRule>& armed,
                                           std::chrono::milliseconds patience) {
    std::vector<std::string> troubles;
    // Every thread is told first, so that the patience is shared rather than summed.
    for (ArmedRule& one : armed)
        if (one.command) one.command->Close();
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (ArmedRule& one : armed) {
        const std::string rule = "rule \"" + one.rule.name + "\": ";
        if (one.command) {
            // No patience: rules replaced or the stage ending; a command is not waited for.
            if (patience.count() == 0) {
                one.command->Abandon();
            } else {
                one.command->Finish();
            }
            const CommandRunner::Counts counts = one.command->counts();
            if (counts.skipped > 0)
                troubles.push_back(rule + std::to_string(counts.skipped) +
                                   " page(s) came while its command was still running and did "
                                   "not run it");
            if (counts.killed > 0)
                troubles.push_back(rule + std::to_string(counts.killed) +
                                   " run(s) of its command were killed at the time limit");
            if (counts.failed > 0)
                troubles.push_back(rule + "its command could not be started " +
                                   std::to_string(counts.failed) + " time(s): " + counts.failure);
            if (counts.exitedBadly > 0)
                troubles.push_back(rule + "its command failed " +
                                   std::to_string(counts.exitedBadly) + " time(s); the last one " +
                                   counts.badEnd);
        }
        if (one.post) {
            const auto left = std::max(std::chrono::milliseconds(0),
                                       std::chrono::duration_cast<std::chrono::milliseconds>(
                                           deadline - std::chrono::steady_clock::now()));
            one.post->Finish(left);
            const HttpPoster::Counts counts = one.post->counts();
            const int lost = counts.failed + counts.dropped + counts.abandoned;
            if (lost > 0)
                troubles.push_back(rule + std::to_string(lost) + " page(s) not delivered to " +
                                   one.rule.post +
                                   (counts.failure.empty() ? "" : " (" + counts.failure + ")"));
        }
    }
    return troubles;
}
