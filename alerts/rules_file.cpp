/*
 * Reads, checks, writes back and saves the JSON list of alert rules. ParseRules parses the text,
 * requires an object with a "rules" array, and hands each element to a RuleReader numbered from 1.
 * The reader fills an AlertRule field by field; at the first field it cannot accept it throws a
 * RuleProblem, whose sentence ParseRules returns in `problem`, so one bad rule refuses the whole
 * list. LoadRules adds a size cap and puts the path into the message. RulesJson writes set fields
 * in the form the reader accepts, and SaveRules writes that text to a temporary file beside the
 * target, then renames it over the target.
 */
#include "alerts/rules_file.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

using nlohmann::json;

namespace {

// A rule or field that cannot be read: its sentence, thrown to the one catch in ParseRules.
struct RuleProblem {
    // The finished message, such as `rule 2 ("Fire"): "match.ric" must name at least one RIC`.
    std::string sentence;
};

// Reads one element of the "rules" array into result_. Read moves result_ out, so each reader is
// used for one Read call only.
class RuleReader {
  public:
    RuleReader(const json& rule, std::size_t number) : rule_(rule), number_(number) {}

    // The name is read before anything else, so that every later failure, including an unknown
    // key, can quote it in its sentence.
    AlertRule Read() {
        // With an empty field the sentence has no quoted field part, for example "rule 3 is not an
        // object".
        if (!rule_.is_object()) Fail("", "is not an object");
        const auto name = rule_.find("name");
        if (name == rule_.end() || !name->is_string() || name->get<std::string>().empty())
            Fail("name", "must be a text that is not empty");
        // From here on, every Fail adds the name in brackets after the rule number.
        result_.name = name->get<std::string>();
        // Unknown keys are refused; otherwise a misspelt key would be skipped without a word,
        // because only known keys are looked up below.
        CheckKeys(rule_, {"name", "match", "actions"}, "");
        if (const auto match = rule_.find("match"); match != rule_.end()) ReadMatch(*match);
        if (const auto actions = rule_.find("actions"); actions != rule_.end())
            ReadActions(*actions);
        return std::move(result_);
    }

  private:
    // Builds the sentence and throws it. For example, number 2, name "Fire", field "match.ric" and
    // what "must name at least one RIC" give `rule 2 ("Fire"): "match.ric" must name at least one
    // RIC`.
    [[noreturn]] void Fail(const std::string& field, const std::string& what) const {
        std::string sentence = "rule " + std::to_string(number_);
        if (!result_.name.empty()) sentence += " (\"" + result_.name + "\")";
        if (!field.empty()) sentence += ": \"" + field + "\"";
        throw RuleProblem{sentence + " " + what};
    }

    // `where` goes in front of the key, so an unknown "colour" inside actions is reported as
    // "actions.colour". Each key is checked against the known names one by one.
    void CheckKeys(const json& object, std::initializer_list<const char*> known,
                   const std::string& where) const {
        for (const auto& [key, value] : object.items()) {
            bool found = false;
            for (const char* name : known) found = found || key == name;
            if (!found) Fail(where.empty() ? key : where + "." + key, "is not a field of a rule");
        }
    }

    // Lookups go by name, so key order in the file does not matter. Here, though, case_sensitive
    // must be read before text, because the pattern is compiled with that flag.
    void ReadMatch(const json& match) {
        if (!match.is_object()) Fail("match", "must be an object");
        CheckKeys(match,
                  {"ric", "alias", "protocol", "frequency", "frequency_tolerance", "text",
                   "case_sensitive"},
                  "match");
        if (const auto rics = match.find("ric"); rics != match.end()) ReadRics(*rics);
        if (const auto alias = match.find("alias"); alias != match.end())
            result_.alias = Text(*alias, "match.alias");
        if (const auto protocol = match.find("protocol"); protocol != match.end()) {
            const std::string name = Text(*protocol, "match.protocol");
            // Protocol names are compared exactly, so "POCSAG" is refused.
            if (name == "pocsag") {
                result_.protocol = Protocol::kPocsag;
            } else if (name == "flex") {
                result_.protocol = Protocol::kFlex;
            } else {
                Fail("match.protocol", "must be \"pocsag\" or \"flex\"");
            }
        }
        // Zero is refused, so a rule never names the "unknown channel" value that the matcher
        // treats as matching no frequency rule.
        if (const auto frequency = match.find("frequency"); frequency != match.end())
            result_.frequencyHz = Count(*frequency, "match.frequency", 1, 100'000'000'000);
        if (const auto tolerance = match.find("frequency_tolerance"); tolerance != match.end())
            result_.frequencyToleranceHz =
                Count(*tolerance, "match.frequency_tolerance", 0, 1'000'000'000);
        if (const auto exact = match.find("case_sensitive"); exact != match.end()) {
            if (!exact->is_boolean()) Fail("match.case_sensitive", "must be true or false");
            result_.textCaseSensitive = exact->get<bool>();
        }
        // The source text is kept beside the compiled pattern, so RulesJson can write back what
        // was read.
        if (const auto text = match.find("text"); text != match.end()) {
            result_.text = Text(*text, "match.text");
            std::string problem;
            result_.textPattern =
                TextPattern::Compile(*result_.text,
                                     result_.textCaseSensitive ? TextPattern::Letters::kExact
                                                               : TextPattern::Letters::kCaseIgnored,
                                     TextPattern::Bytes::kUtf8, problem);
            // `problem` is filled by Compile and finishes the sentence after "is ".
            if (!result_.textPattern) Fail("match.text", "is " + problem);
        }
    }

    // A single value is wrapped in a one-element array, so "ric": 5 and "ric": [5] read the same.
    // Integers become one-RIC ranges; strings are "N" or "N-M".
    void ReadRics(const json& rics) {
        const json list = rics.is_array() ? rics : json::array({rics});
        if (list.empty()) Fail("match.ric", "must name at least one RIC");
        for (const json& item : list) {
            if (item.is_number_integer()) {
                const auto ric = Count(item, "match.ric", 0, kMaxRic);
                result_.rics.push_back(
                    {static_cast<std::int32_t>(ric), static_cast<std::int32_t>(ric)});
                continue;
            }
            if (!item.is_string())
                Fail("match.ric", "must hold RICs or ranges such as \"100-199\"");
            const std::string text = item.get<std::string>();
            // For "100-199", dash is 3, first is 100 and last is 199. For "150" there is no dash:
            // substr(0, npos) is the whole text and last equals first.
            const std::size_t dash = text.find('-');
            const auto first = RicNumber(text.substr(0, dash), text);
            // Only the first dash splits. With "1-2-3" the second part is "2-3", which RicNumber
            // refuses because from_chars stops at the dash.
            const auto last =
                dash == std::string::npos ? first : RicNumber(text.substr(dash + 1), text);
            if (last < first) Fail("match.ric", "has a range that ends before it starts: " + text);
            result_.rics.push_back({first, last});
        }
    }

    // Parses into 64 bits so that the range check can compare values above kMaxRic. The text must
    // be all digits: an empty part, a leading space or a '+' fails. For "-5", the dash is at 0, so
    // the first part is empty and the text is refused.
    std::int32_t RicNumber(const std::string& digits, const std::string& whole) const {
        std::int64_t value = 0;
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
            value < 0 || value > kMaxRic)
            Fail("match.ric", "is not a RIC or a range such as \"100-199\": " + whole);
        return static_cast<std::int32_t>(value);
    }

    void ReadActions(const json& actions) {
        if (!actions.is_object()) Fail("actions", "must be an object");
        CheckKeys(actions,
                  {"highlight", "sound", "notify", "command", "command_timeout", "post",
                   "post_retries", "post_timeout"},
                  "actions");
        if (const auto colour = actions.find("highlight"); colour != actions.end()) {
            result_.highlight = Text(*colour, "actions.highlight");
            if (!IsColour(result_.highlight))
                Fail("actions.highlight", "must be a colour such as \"#ff8080\"");
        }
        // Flag returns false when the key is absent, so sound and notify are set on every read.
        result_.sound = Flag(actions, "sound");
        result_.notify = Flag(actions, "notify");
        if (const auto command = actions.find("command"); command != actions.end()) {
            // Each element must be a string; Text refuses any other value with "must be a text".
            if (!command->is_array() || command->empty())
                Fail("actions.command", "must be a list: the program, then its arguments");
            for (const json& argument : *command) {
                std::string text = Text(argument, "actions.command");
                if (text.find('\0') != std::string::npos)
                    Fail("actions.command", "must not hold a NUL character");
                result_.command.push_back(std::move(text));
            }
            // front() has an element, because an empty list was refused above.
            if (result_.command.front().empty())
                Fail("actions.command", "must start with the program to run");
        }
        if (const auto timeout = actions.find("command_timeout"); timeout != actions.end())
            result_.commandTimeout = Seconds(*timeout, "actions.command_timeout");
        if (const auto url = actions.find("post"); url != actions.end()) {
            result_.post = Text(*url, "actions.post");
            if (result_.post.rfind("http://", 0) != 0 && result_.post.rfind("https://", 0) != 0)
                Fail("actions.post", "must be an http:// or https:// address");
        }
        if (const auto retries = actions.find("post_retries"); retries != actions.end())
            result_.postRetries = static_cast<int>(Count(*retries, "actions.post_retries", 0, 10));
        if (const auto timeout = actions.find("post_timeout"); timeout != actions.end())
            result_.postTimeout = Seconds(*timeout, "actions.post_timeout");
    }

    bool Flag(const json& actions, const char* name) const {
        const auto flag = actions.find(name);
        if (flag == actions.end()) return false;
        if (!flag->is_boolean()) Fail(std::string("actions.") + name, "must be true or false");
        return flag->get<bool>();
    }

    // Only JSON strings are accepted, so a number such as 5 is refused here rather than turned
    // into text.
    std::string Text(const json& value, const std::string& field) const {
        if (!value.is_string()) Fail(field, "must be a text");
        return value.get<std::string>();
    }

    std::int64_t Count(const json& value, const std::string& field, std::int64_t low,
                       std::int64_t high) const {
        // Non-integers are refused, as are numbers held as strings: 12.5 and "5" both fail, as do
        // values outside [low, high].
        if (!value.is_number_integer() || value.get<std::int64_t>() < low ||
            value.get<std::int64_t>() > high)
            Fail(field, "must be a whole number from " + std::to_string(low) + " to " +
                            std::to_string(high));
        return value.get<std::int64_t>();
    }

    // Seconds, fractions allowed: from a tenth of a second to an hour.
    std::chrono::milliseconds Seconds(const json& value, const std::string& field) const {
        if (!value.is_number() || !std::isfinite(value.get<double>()) ||
            value.get<double>() < 0.1 || value.get<double>() > 3600.0)
            Fail(field, "must be a number of seconds from 0.1 to 3600");
        return std::chrono::milliseconds(std::lround(value.get<double>() * 1000.0));
    }

    // Accepts exactly '#' followed by six hexadecimal digits of either case: "#FF8080" passes,
    // "#f80" does not.
    static bool IsColour(const std::string& text) {
        if (text.size() != 7 || text[0] != '#') return false;
        for (std::size_t i = 1; i < text.size(); ++i)
            if (std::strchr("0123456789abcdefABCDEF", text[i]) == nullptr) return false;
        return true;
    }

    // 21 bits: the largest POCSAG address; FLEX capcodes fit within 31.
    static constexpr std::int64_t kMaxRic = 0x7FFFFFFF;

    // A reference into the parsed document, which must outlive the reader; ParseRules keeps it
    // alive for the whole loop.
    const json& rule_;
    std::size_t number_;
    AlertRule result_;
};

// Every value other than kFlex is written as "pocsag".
json ProtocolJson(Protocol protocol) {
    return protocol == Protocol::kFlex ? "flex" : "pocsag";
}

// 2500 ms is written as 2.5; the reader's lround turns it back into 2500.
double SecondsJson(std::chrono::milliseconds span) {
    return static_cast<double>(span.count()) / 1000.0;
}

}  // namespace

// Parsing with exceptions switched off returns a discarded value on a syntax error instead of
// throwing.
std::optional<std::vector<AlertRule>> ParseRules(std::string_view text, std::string& problem) {
    const json file = json::parse(text, nullptr, false);
    if (file.is_discarded()) {
        problem = "not a JSON file";
        return std::nullopt;
    }
    // find is only valid on an object, so file.end() stands for "no list" when the top level is
    // some other value.
    const auto list = file.is_object() ? file.find("rules") : file.end();
    if (!file.is_object() || list == file.end() || !list->is_array()) {
        problem = "it must hold an object with a \"rules\" list";
        return std::nullopt;
    }
    std::vector<AlertRule> rules;
    std::set<std::string> names;
    try {
        // Rule numbers in messages count from 1. Names must be unique, and the check runs after
        // the rule is read, so the sentence names the later of the two rules. The set compares
        // bytes, so "Fire" and "fire" may both be used.
        for (std::size_t i = 0; i < list->size(); ++i) {
            rules.push_back(RuleReader((*list)[i], i + 1).Read());
            if (!names.insert(rules.back().name).second)
                throw RuleProblem{"rule " + std::to_string(i + 1) + " (\"" + rules.back().name +
                                  "\"): \"name\" is the name of an earlier rule too"};
        }
    } catch (const RuleProblem& bad) {
        problem = bad.sentence;
        return std::nullopt;
    }
    return rules;
}

std::optional<std::vector<AlertRule>> LoadRules(const std::string& path, std::string& problem) {
    // Opened in binary mode, so the byte count compared with the cap is the size of the file.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        problem = "cannot read the rules file " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    // Asks for one byte more than the cap. A file exactly at the cap passes, while a larger one
    // shows up as cap + 1 bytes read and is refused, and no more than that is ever read. gcount
    // gives the bytes actually read, so a short file ends up at its own length.
    std::string text(kMaxRulesFileBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaxRulesFileBytes) {
        problem = "the rules file " + path + " is refused: it is larger than " +
                  std::to_string(kMaxRulesFileBytes >> 20) + " MB";
        return std::nullopt;
    }
    auto rules = ParseRules(text, problem);
    // The path goes in front of ParseRules's sentence only on failure.
    if (!rules) problem = "the rules file " + path + " is refused: " + problem;
    return rules;
}

// Builds each rule with keys only for set fields. RICs are always written as strings ("1234" or
// "100-199"), which ReadRics accepts. command_timeout is written every time there is a command,
// and post_retries and post_timeout every time there is a post address, so their values become
// explicit in the file.
std::string RulesJson(const std::vector<AlertRule>& rules) {
    json list = json::array();
    for (const AlertRule& rule : rules) {
        json match = json::object();
        if (!rule.rics.empty()) {
            json rics = json::array();
            for (const RicRange& range : rule.rics)
                rics.push_back(range.first == range.last ? std::to_string(range.first)
                                                         : std::to_string(range.first) + "-" +
                                                               std::to_string(range.last));
            match["ric"] = rics;
        }
        if (rule.alias) match["alias"] = *rule.alias;
        if (rule.protocol) match["protocol"] = ProtocolJson(*rule.protocol);
        if (rule.frequencyHz) match["frequency"] = *rule.frequencyHz;
        if (rule.frequencyToleranceHz != 0)
            match["frequency_tolerance"] = rule.frequencyToleranceHz;
        if (rule.text) match["text"] = *rule.text;
        // Written only when true, because the reader takes an absent key as false.
        if (rule.textCaseSensitive) match["case_sensitive"] = true;
        json actions = json::object();
        if (!rule.highlight.empty()) actions["highlight"] = rule.highlight;
        if (rule.sound) actions["sound"] = true;
        if (rule.notify) actions["notify"] = true;
        if (!rule.command.empty()) {
            actions["command"] = rule.command;
            actions["command_timeout"] = SecondsJson(rule.commandTimeout);
        }
        if (!rule.post.empty()) {
            actions["post"] = rule.post;
            actions["post_retries"] = rule.postRetries;
            actions["post_timeout"] = SecondsJson(rule.postTimeout);
        }
        // Every rule gets "match" and "actions" objects, even empty ones; the reader accepts empty
        // objects.
        list.push_back({{"name", rule.name}, {"match", match}, {"actions", actions}});
    }
    // Texts outside UTF-8 (a pattern for Latin-1 bytes) are written with replacement characters
    // rather than refused: the editor's strings are Unicode already.
    return json{{"rules", list}}.dump(2, ' ', false, json::error_handler_t::replace) + '\n';
}

// The target changes only after the new text has been written and flushed to `path + ".new"`. The
// stream closes at the end of the inner block, before the rename. On success the result is
// nullopt.
std::optional<std::string> SaveRules(const std::string& path, const std::vector<AlertRule>& rules) {
    const std::string temporary = path + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << RulesJson(rules);
        out.flush();
        if (!out) return "cannot write " + temporary + ": " + std::strerror(errno);
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        const std::string reason = std::strerror(errno);
        // The temporary is removed only when the rename fails; on a write failure it stays where
        // it is.
        std::remove(temporary.c_str());
        return "cannot replace " + path + ": " + reason;
    }
    return std::nullopt;
}
