// The alert stage behind the decoders: each page is held against the rules, marked with the
// names of those it matched and the first one's highlight, and handed on; the rules' commands and
// webhooks are handed to their own threads, so that nothing here waits. Without rules a page
// passes as it came.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "alerts/alert_rule.h"
#include "alerts/command_runner.h"
#include "alerts/http_poster.h"
#include "common/alias_book.h"
#include "decoder/page_record.h"

class AlertStage final : public PageSink {
  public:
    // The window's own actions (a sound, a desktop notification) for a rule that asks for them;
    // called on the decoding thread, so it may only queue the work for the window's thread.
    using WindowActions = std::function<void(const AlertRule& rule, const PageRecord& page)>;
    // A rule's command or webhook that failed, as it happens, in one sentence ("Alert rule
    // \"Fire\": its command false exited with status 1."); called on the command's or the
    // webhook's thread.
    using TroubleReport = std::function<void(const std::string& sentence)>;

    explicit AlertStage(PageSink& next) : next_(next), troubles_(std::make_shared<TroubleLine>()) {}
    AlertStage(const AlertStage&) = delete;
    AlertStage& operator=(const AlertStage&) = delete;
    ~AlertStage() override { Disarm(std::chrono::milliseconds(0), false); }

    // From any thread: the rules from the next page on. Commands and posts of the rules they
    // replace finish as Finish says; with no patience, running commands are killed and queued
    // posts dropped, so that the caller (the window's thread) does not wait.
    void SetRules(std::vector<AlertRule> rules,
                  std::chrono::milliseconds patience = std::chrono::milliseconds(0));
    void SetAliases(AliasBook aliases);
    void SetWindowActions(WindowActions actions);
    // From any thread; once it returns, the report before it is no longer called.
    void SetTroubleReport(TroubleReport report);

    void Accept(const PageRecord& page) override;
    // A repeat raises no alert again: it is passed on as it came.
    void AcceptRepeat(const PageRecord& copy, const PageRepeat& repeat) override {
        next_.AcceptRepeat(copy, repeat);
    }

    // Lets running commands end within their limits and queued posts go for at most `patience`,
    // keeping the rules; then one sentence for each rule whose actions did not all happen.
    std::vector<std::string> Finish(std::chrono::milliseconds patience) {
        return Disarm(patience, true);
    }

  private:
    // A rule with its command's and webhook's threads.
    struct ArmedRule {
        AlertRule rule;
        std::unique_ptr<CommandRunner> command;
        std::unique_ptr<HttpPoster> post;
    };

    // The report the rules' threads reach, shared with them so that it is replaced safely.
    struct TroubleLine {
        std::mutex mutex;
        TroubleReport report;
        void Say(const std::string& rule, const std::string& phrase);
    };

    std::vector<ArmedRule> Armed(std::vector<AlertRule> rules) const;
    void Act(ArmedRule& armed, const PageRecord& marked, const std::string& json);
    // Ends the rules' threads, with new ones for the same rules when `rearm`.
    std::vector<std::string> Disarm(std::chrono::milliseconds patience, bool rearm);
    static std::vector<std::string> Ended(std::vector<ArmedRule>& armed,
                                          std::chrono::milliseconds patience);

    PageSink& next_;
    const std::shared_ptr<TroubleLine> troubles_;
    // Held while a page is held against the rules, so that new rules never meet a page half-way.
    std::mutex mutex_;
    std::vector<ArmedRule> armed_;
    AliasBook aliases_;
    WindowActions windowActions_;
    // Reused from page to page.
    std::vector<std::string> matched_;
    std::vector<ArmedRule*> matchedRules_;
};
