/*
 * Qt dialog that edits the alert rules as a table, one rule per row. Fill turns the rules into
 * JSON with RulesJson and spreads each rule over the columns, keeping the fields that have no
 * column as JSON text in the name cell. RowJson does the reverse, and Rules sends the rebuilt list
 * through ParseRules, so the table is judged by the same reader as the rules file. The test
 * buttons and OK all read the table that way: tests run RuleMatches with the dialog's alias book,
 * and OK keeps the rules only when they read, otherwise the reader's sentence is shown in the
 * message label.
 */
#include "app/alerts/rules_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <nlohmann/json.hpp>
#include <set>

#include "alerts/rule_match.h"
#include "alerts/rules_file.h"

using nlohmann::json;

namespace {

// Rows keep the fields the table has no column for (tolerances, time limits, retries) in the
// name's cell, as the JSON the file has for them.
constexpr int kExtrasRole = Qt::UserRole;

// Entries follow the order of the Column enum; the constructor indexes this array with every
// column up to kColumnCount.
const char* const kHeaders[] = {"Name",           "RIC",     "Alias",     "Protocol",
                                "Frequency (Hz)", "Text",    "Highlight", "Sound",
                                "Notify",         "Command", "Post to"};

// Strings are shown as they are. Other values, such as a frequency number or a command list, are
// shown as compact JSON, for example ["notify-send","{text}"].
QString Text(const json& value) {
    return value.is_string() ? QString::fromStdString(value.get<std::string>())
                             : QString::fromStdString(value.dump());
}

// Only a check box: without Qt::ItemIsEditable the cell's text cannot be edited.
QTableWidgetItem* Checkable(bool checked) {
    auto* item = new QTableWidgetItem();
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    return item;
}

// A missing item reads as empty, and RowJson treats an empty cell as an unset field.
std::string Cell(const QTableWidget& table, int row, int column) {
    const QTableWidgetItem* item = table.item(row, column);
    return item != nullptr ? item->text().trimmed().toStdString() : std::string();
}

bool Checked(const QTableWidget& table, int row, int column) {
    const QTableWidgetItem* item = table.item(row, column);
    return item != nullptr && item->checkState() == Qt::Checked;
}

// A row as the rules file holds a rule. Cells that do not read as their field are passed on as
// text, for the file's reader to refuse with its sentence.
json RowJson(const QTableWidget& table, int row) {
    // A name cell without stored extras (a row from AddRow) or with text that does not parse
    // leaves extras as an empty object.
    json extras = json::object();
    if (const QTableWidgetItem* name = table.item(row, RulesDialog::kName))
        extras = json::parse(name->data(kExtrasRole).toString().toStdString(), nullptr, false);
    if (!extras.is_object()) extras = json::object();
    // Starts from the stored extras so that fields with no column, such as tolerances and time
    // limits, are carried over; the columns below then set their own keys.
    json match = extras.value("match", json::object());
    json actions = extras.value("actions", json::object());
    // Splits on commas, and the loop runs once more after the last comma: "100, 200-299" gives
    // "100" and "200-299". A trailing comma gives an empty piece, which the reader refuses. Pieces
    // are pushed as strings, so ReadRics takes its string path.
    if (const std::string rics = Cell(table, row, RulesDialog::kRic); !rics.empty()) {
        json list = json::array();
        std::size_t from = 0;
        while (from <= rics.size()) {
            const std::size_t comma = std::min(rics.find(',', from), rics.size());
            std::string one = rics.substr(from, comma - from);
            one.erase(0, one.find_first_not_of(' '));
            one.erase(one.find_last_not_of(' ') + 1);
            list.push_back(one);
            from = comma + 1;
        }
        match["ric"] = list;
    }
    if (const std::string alias = Cell(table, row, RulesDialog::kAlias); !alias.empty())
        match["alias"] = alias;
    if (const std::string protocol = Cell(table, row, RulesDialog::kProtocol); !protocol.empty())
        match["protocol"] = protocol;
    // "152000000" parses to a number. Text such as "152 MHz" does not parse and is passed on as a
    // string, which Count refuses as not a whole number.
    if (const std::string hz = Cell(table, row, RulesDialog::kFrequency); !hz.empty()) {
        const json number = json::parse(hz, nullptr, false);
        match["frequency"] = number.is_discarded() ? json(hz) : number;
    }
    if (const std::string text = Cell(table, row, RulesDialog::kText); !text.empty())
        match["text"] = text;
    if (const std::string colour = Cell(table, row, RulesDialog::kHighlight); !colour.empty())
        actions["highlight"] = colour;
    if (Checked(table, row, RulesDialog::kSound)) actions["sound"] = true;
    if (Checked(table, row, RulesDialog::kNotify)) actions["notify"] = true;
    // The cell must hold a JSON list. Any other text is passed on as a string, and the reader
    // refuses it with "must be a list".
    if (const std::string command = Cell(table, row, RulesDialog::kCommand); !command.empty()) {
        const json list = json::parse(command, nullptr, false);
        actions["command"] = list.is_discarded() ? json(command) : list;
    }
    if (const std::string url = Cell(table, row, RulesDialog::kPost); !url.empty())
        actions["post"] = url;
    // An empty name cell is passed on as it is and refused by the reader.
    return {{"name", Cell(table, row, RulesDialog::kName)}, {"match", match}, {"actions", actions}};
}

}  // namespace

RulesDialog::RulesDialog(const std::vector<AlertRule>& rules, AliasBook aliases,
                         SelectedPage selected, QWidget* parent)
    : QDialog(parent), aliases_(std::move(aliases)), selected_(std::move(selected)) {
    setObjectName("RulesDialog");
    setWindowTitle("Alert rules");
    table_ = new QTableWidget(0, kColumnCount, this);
    for (int column = 0; column < kColumnCount; ++column)
        table_->setHorizontalHeaderItem(column, new QTableWidgetItem(kHeaders[column]));
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setToolTip(
        "RIC: RICs and ranges, such as 1234567, 100-199. Protocol: pocsag or flex. Text: a "
        "regular expression, letters of either case. Highlight: #rrggbb. Command: a JSON list, "
        "such as [\"notify-send\", \"{text}\"]; {ric}, {text}, {alias}... are the page's "
        "fields. Post to: an http:// or https:// address for the page's JSON record.");

    auto* add = new QPushButton("&Add", this);
    add->setObjectName("AddRule");
    auto* remove = new QPushButton("&Remove", this);
    remove->setObjectName("RemoveRule");
    connect(add, &QPushButton::clicked, this, &RulesDialog::AddRow);
    connect(remove, &QPushButton::clicked, this, &RulesDialog::RemoveRows);
    auto* edits = new QHBoxLayout();
    edits->addWidget(add);
    edits->addWidget(remove);
    edits->addStretch();

    testRic_ = new QLineEdit(this);
    testRic_->setPlaceholderText("RIC");
    testText_ = new QLineEdit(this);
    testText_->setPlaceholderText("Text of a page to try");
    auto* testTyped = new QPushButton("&Test", this);
    testTyped->setObjectName("TestTyped");
    auto* testSelected = new QPushButton("Test &selected page", this);
    testSelected->setObjectName("TestSelected");
    connect(testTyped, &QPushButton::clicked, this, &RulesDialog::TestTyped);
    connect(testSelected, &QPushButton::clicked, this, &RulesDialog::TestSelected);
    auto* test = new QHBoxLayout();
    test->addWidget(testRic_, 1);
    test->addWidget(testText_, 3);
    test->addWidget(testTyped);
    test->addWidget(testSelected);

    message_ = new QLabel(this);
    message_->setWordWrap(true);
    // Plain text, so rule names or patterns that look like markup are shown exactly as typed.
    message_->setTextFormat(Qt::PlainText);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // OK reaches the overridden accept, which checks the table before the dialog closes.
    connect(buttons, &QDialogButtonBox::accepted, this, &RulesDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &RulesDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table_);
    layout->addLayout(edits);
    layout->addLayout(test);
    layout->addWidget(message_);
    layout->addWidget(buttons);
    resize(900, 400);
    // Filled last, once table_ and message_ exist.
    Fill(rules);
}

void RulesDialog::Fill(const std::vector<AlertRule>& rules) {
    // Going through RulesJson shows each cell as the file would write it, such as RICs as "N" or
    // "N-M".
    const json file = json::parse(RulesJson(rules));
    table_->setRowCount(0);
    for (const json& rule : file["rules"]) {
        const int row = table_->rowCount();
        table_->insertRow(row);
        json match = rule["match"];
        json actions = rule["actions"];
        // Removes each key it returns, so after all the columns have taken theirs, match and
        // actions hold only the extras. A missing key gives null, and contains() guards the lookup
        // so that no null key is inserted.
        const auto take = [](json& object, const char* key) {
            json value = object.contains(key) ? object[key] : json();
            object.erase(key);
            return value;
        };
        auto* name = new QTableWidgetItem(Text(rule["name"]));
        QStringList rics;
        // A rule without RICs gives null here, which iterates as empty and leaves the cell empty.
        for (const json& ric : take(match, "ric")) rics << Text(ric);
        table_->setItem(row, kRic, new QTableWidgetItem(rics.join(", ")));
        for (const auto& [column, key] : {std::pair{kAlias, "alias"},
                                          {kProtocol, "protocol"},
                                          {kFrequency, "frequency"},
                                          {kText, "text"}}) {
            const json value = take(match, key);
            table_->setItem(row, column, new QTableWidgetItem(value.is_null() ? "" : Text(value)));
        }
        const json highlight = take(actions, "highlight");
        table_->setItem(row, kHighlight,
                        new QTableWidgetItem(highlight.is_null() ? "" : Text(highlight)));
        // RulesJson writes "sound" and "notify" only when they are true, so a present key means
        // checked.
        table_->setItem(row, kSound, Checkable(take(actions, "sound").is_boolean()));
        table_->setItem(row, kNotify, Checkable(take(actions, "notify").is_boolean()));
        const json command = take(actions, "command");
        table_->setItem(row, kCommand,
                        new QTableWidgetItem(command.is_null() ? "" : Text(command)));
        const json post = take(actions, "post");
        table_->setItem(row, kPost, new QTableWidgetItem(post.is_null() ? "" : Text(post)));
        // Stored after every take, so that only the leftovers are kept. For example, a tolerance
        // of 500 leaves {"match":{"frequency_tolerance":500},"actions":{}}.
        name->setData(kExtrasRole,
                      QString::fromStdString(json{{"match", match}, {"actions", actions}}.dump()));
        table_->setItem(row, kName, name);
    }
    table_->resizeColumnsToContents();
}

// Picks the first free "Rule N", compared with the trimmed name cells: with "Rule 1" and "Rule 2"
// taken, the new row gets "Rule 3".
void RulesDialog::AddRow() {
    std::set<QString> names;
    for (int row = 0; row < table_->rowCount(); ++row)
        names.insert(QString::fromStdString(Cell(*table_, row, kName)));
    QString name = "Rule 1";
    for (int n = 2; names.contains(name); ++n) name = QString("Rule %1").arg(n);
    const int row = table_->rowCount();
    table_->insertRow(row);
    table_->setItem(row, kName, new QTableWidgetItem(name));
    // Every column gets an item; Sound and Notify get unchecked boxes.
    for (int column = kRic; column < kColumnCount; ++column)
        table_->setItem(
            row, column,
            column == kSound || column == kNotify ? Checkable(false) : new QTableWidgetItem());
    table_->setCurrentCell(row, kName);
}

void RulesDialog::RemoveRows() {
    std::set<int> rows;
    // selectedIndexes gives one index per cell, and the set folds them into rows.
    for (const QModelIndex& index : table_->selectionModel()->selectedIndexes())
        rows.insert(index.row());
    // With nothing selected, the current row is removed instead.
    if (rows.empty() && table_->currentRow() >= 0) rows.insert(table_->currentRow());
    // Removes from the highest row down, so no removal shifts a row still waiting to be removed.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) table_->removeRow(*row);
}

std::optional<std::vector<AlertRule>> RulesDialog::Rules() {
    json list = json::array();
    for (int row = 0; row < table_->rowCount(); ++row) list.push_back(RowJson(*table_, row));
    std::string problem;
    auto rules = ParseRules(
        json{{"rules", list}}.dump(-1, ' ', false, json::error_handler_t::replace), problem);
    // On success the message label is left as it was.
    if (!rules) message_->setText(QString::fromStdString(problem));
    return rules;
}

std::optional<std::vector<QString>> RulesDialog::Matching(const PageRecord& page) {
    // Reads the table afresh, so rules are tested as currently edited, before OK.
    const auto rules = Rules();
    if (!rules) return std::nullopt;
    std::vector<QString> names;
    for (const AlertRule& rule : *rules)
        if (RuleMatches(rule, page, aliases_)) names.push_back(QString::fromStdString(rule.name));
    return names;
}

void RulesDialog::ShowMatches(const PageRecord& page) {
    // When the table does not read, Rules has already shown the reason, so nothing more is
    // written.
    const auto names = Matching(page);
    if (!names) return;
    if (names->empty()) {
        message_->setText("No rule matches this page.");
        return;
    }
    QStringList list;
    for (const QString& name : *names) list << name;
    message_->setText("Matching rules: " + list.join(", "));
}

void RulesDialog::TestTyped() {
    bool ok = false;
    // An empty RIC field is allowed and tests with RIC 0. "abc", "-5" and numbers too large for
    // int are refused.
    const int ric = testRic_->text().trimmed().toInt(&ok);
    if (!testRic_->text().trimmed().isEmpty() && (!ok || ric < 0)) {
        message_->setText("The RIC to try must be a whole number.");
        return;
    }
    const std::string text = testText_->text().toStdString();
    PageRecord page;
    // Only the RIC and text come from the fields; the other fields of the page keep PageRecord's
    // own values.
    page.ric = ok ? ric : 0;
    page.text = text;
    ShowMatches(page);
}

void RulesDialog::TestSelected() {
    // selected_ may be an empty function, so it is checked before it is called.
    const std::optional<ArchivedPage> chosen = selected_ ? selected_() : std::nullopt;
    if (!chosen) {
        message_->setText("Select a page in the pages table first.");
        return;
    }
    PageRecord page;
    page.protocol = chosen->protocol;
    page.ric = chosen->ric;
    page.function = chosen->function;
    page.type = chosen->type;
    page.text = chosen->text;
    page.frequencyHz = chosen->frequencyHz;
    ShowMatches(page);
}

void RulesDialog::accept() {
    auto rules = Rules();
    // Rules has already put the reason in the message, and returning without QDialog::accept keeps
    // the dialog open.
    if (!rules) return;
    kept_ = std::move(*rules);
    QDialog::accept();
}

QString RulesDialog::message() const {
    return message_->text();
}
