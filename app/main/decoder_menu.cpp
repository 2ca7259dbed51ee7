#include "app/main/decoder_menu.h"

#include <QAction>
#include <QActionGroup>

#include "app/base/user_settings.h"

namespace {

constexpr auto kCorrect = "decoder/correct";
constexpr auto kRobust = "decoder/robust";
constexpr auto kBaud = "decoder/baud";
constexpr auto kProtocol = "decoder/protocol";

QAction* Checkable(QMenu& menu, const char* name, const QString& text, bool checked) {
    QAction* action = menu.addAction(text);
    action->setObjectName(name);
    action->setCheckable(true);
    action->setChecked(checked);
    return action;
}

}  // namespace

DecoderMenu::DecoderMenu(QMenuBar& bar, QMenu& after, DecoderOptions& options) : options_(options) {
    Decoder1 = new QMenu("&Decoder", &bar);
    const QList<QAction*> items = bar.actions();
    const qsizetype at = items.indexOf(after.menuAction());
    bar.insertMenu(at >= 0 && at + 1 < items.size() ? items[at + 1] : nullptr, Decoder1);
    Decoder1->setObjectName("Decoder1");

    Enhanced1 =
        Checkable(*Decoder1, "Enhanced1", "&Enhanced decoding",
                  options.correct && options.robust && options.baud == DecoderOptions::kBaudAuto);
    Decoder1->addSeparator();
    Correct1 = Checkable(*Decoder1, "Correct1", "&Correct bit errors", options.correct);
    QObject::connect(Correct1, &QAction::toggled, [&options](bool on) { options.correct = on; });
    Robust1 = Checkable(*Decoder1, "Robust1", "&Robust bit timing", options.robust);
    QObject::connect(Robust1, &QAction::toggled, [&options](bool on) { options.robust = on; });

    BitRate1 = Decoder1->addMenu("&Bit rate");
    BitRate1->setObjectName("BitRate1");
    BitRateGroup = new QActionGroup(BitRate1);
    BitRateGroup->setExclusive(true);
    const struct {
        QAction*& action;
        const char* name;
        const char* text;
        int baud;
    } rates[] = {{Baud512, "Baud512", "&512", 512},
                 {Baud1200, "Baud1200", "&1200", 1200},
                 {Baud2400, "Baud2400", "&2400", 2400},
                 {BaudAuto, "BaudAuto", "&Auto (all three)", DecoderOptions::kBaudAuto}};
    for (const auto& rate : rates) {
        rate.action = Checkable(*BitRate1, rate.name, rate.text, options.baud == rate.baud);
        rate.action->setData(rate.baud);
        BitRateGroup->addAction(rate.action);
        const int baud = rate.baud;
        QObject::connect(rate.action, &QAction::triggered,
                         [&options, baud] { options.baud = baud; });
    }
    // FLEX needs no switch of its own: the decoder runs the checked chains whenever FLEX is
    // asked for, as the command line does.
    Protocol1 = Decoder1->addMenu("&Protocol");
    Protocol1->setObjectName("Protocol1");
    ProtocolGroup = new QActionGroup(Protocol1);
    ProtocolGroup->setExclusive(true);
    const struct {
        QAction*& action;
        const char* name;
        const char* text;
        int protocol;
    } protocols[] = {
        {ProtocolPocsag, "ProtocolPocsag", "&POCSAG", DecoderOptions::kProtocolPocsag},
        {ProtocolFlex, "ProtocolFlex", "&FLEX", DecoderOptions::kProtocolFlex},
        {ProtocolAuto, "ProtocolAuto", "&Auto (POCSAG and FLEX)", DecoderOptions::kProtocolAuto}};
    for (const auto& entry : protocols) {
        entry.action =
            Checkable(*Protocol1, entry.name, entry.text, options.protocol == entry.protocol);
        entry.action->setData(entry.protocol);
        ProtocolGroup->addAction(entry.action);
        const int protocol = entry.protocol;
        QObject::connect(entry.action, &QAction::triggered,
                         [&options, protocol] { options.protocol = protocol; });
    }
    // Auto listens for POCSAG at all its rates, as the command line does when no rate is given;
    // a rate chosen afterwards still wins.
    QObject::connect(ProtocolAuto, &QAction::triggered, [this] { BaudAuto->trigger(); });

    // Enhanced decoding is the three switches at once: on sets them, off returns to the classic
    // decoder; it stays checked exactly while all three are set. The check follows the items'
    // own marks: the options may not have heard of a rate's item yet when its group tells.
    const auto follow = [this] {
        Enhanced1->setChecked(Correct1->isChecked() && Robust1->isChecked() &&
                              BaudAuto->isChecked());
    };
    QObject::connect(Enhanced1, &QAction::triggered, [this, follow](bool on) {
        Correct1->setChecked(on);
        Robust1->setChecked(on);
        (on ? BaudAuto : Baud512)->trigger();
        follow();
    });
    QObject::connect(Correct1, &QAction::toggled, follow);
    QObject::connect(Robust1, &QAction::toggled, follow);
    QObject::connect(BitRateGroup, &QActionGroup::triggered, follow);
    Decoder1->addSeparator();
    Decoder1->addAction("Takes effect at the next Start")->setEnabled(false);
}

void DecoderMenu::LoadSettings() {
    const QSettings settings = PelorandSettings();
    // The protocol first: Auto picks a bit rate, and the stored rate must have the last word.
    if (settings.contains(kProtocol)) SetProtocol(settings.value(kProtocol).toInt());
    if (settings.contains(kCorrect)) Correct1->setChecked(settings.value(kCorrect).toBool());
    if (settings.contains(kRobust)) Robust1->setChecked(settings.value(kRobust).toBool());
    if (settings.contains(kBaud)) SetBaud(settings.value(kBaud).toInt());
}

void DecoderMenu::SaveSettings() const {
    QSettings settings = PelorandSettings();
    settings.setValue(kCorrect, options_.correct.load());
    settings.setValue(kRobust, options_.robust.load());
    settings.setValue(kBaud, options_.baud.load());
    settings.setValue(kProtocol, options_.protocol.load());
}

void DecoderMenu::SetBaud(int baud) {
    for (QAction* action : BitRateGroup->actions()) {
        if (action->data().toInt() == baud) action->trigger();
    }
}

void DecoderMenu::SetProtocol(int protocol) {
    for (QAction* action : ProtocolGroup->actions()) {
        if (action->data().toInt() == protocol) action->trigger();
    }
}
