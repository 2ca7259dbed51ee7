#include "app/main/device_menu.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

#include "app/base/user_settings.h"

namespace {

constexpr auto kDevice = "input/device";

// An ampersand in a device's name is shown, not taken as the menu's shortcut mark.
QString MenuText(const QString& name) {
    return QString(name).replace('&', "&&");
}
}  // namespace

DeviceMenu::DeviceMenu(QMenu& inputMenu, wavein::WaveIn& driver)
    : QObject(&inputMenu), driver_(driver), group_(new QActionGroup(this)) {
    inputMenu.addSeparator();
    Device1 = inputMenu.addMenu("&Device");
    Device1->setObjectName("Device1");
    connect(Device1, &QMenu::aboutToShow, this, &DeviceMenu::Refresh);
    Rebuild();
}

void DeviceMenu::Choose(const QString& name) {
    if (name == chosen_) return;
    chosen_ = name;
    // Not rebuilt when the choice is listed: this may run inside the choice's own triggered signal.
    bool listed = false;
    for (QAction* action : group_->actions()) {
        if (action->data().toString() == name && action->isEnabled()) {
            action->setChecked(true);
            listed = true;
        }
    }
    if (!listed) Rebuild();
    emit chosenChanged(chosen_);
}

void DeviceMenu::Refresh() {
    devices_ = driver_.InputDevices();
    Rebuild();
}

void DeviceMenu::Rebuild() {
    for (QAction* action : group_->actions()) group_->removeAction(action);
    Device1->clear();
    const auto add = [this](const QString& text, const QString& name, bool enabled) {
        QAction* action = Device1->addAction(text);
        action->setCheckable(true);
        action->setChecked(name == chosen_);
        action->setEnabled(enabled);
        action->setData(name);
        group_->addAction(action);
        connect(action, &QAction::triggered, this, [this, name] { Choose(name); });
    };
    add("Default device", QString(), true);
    Device1->addSeparator();
    bool chosenPresent = chosen_.isEmpty();
    for (const wavein::DeviceInfo& device : devices_) {
        const QString name = QString::fromStdString(device.name);
        add(MenuText(name), name, true);
        chosenPresent = chosenPresent || name == chosen_;
    }
    // A remembered device that is not plugged in stays in view, so that the choice is not lost.
    if (!chosenPresent) add(MenuText(chosen_) + " (not present)", chosen_, false);
}

std::optional<std::uint32_t> DeviceMenu::ChosenId() {
    if (chosen_.isEmpty()) return wavein::kDefaultDevice;
    devices_ = driver_.InputDevices();
    for (const wavein::DeviceInfo& device : devices_) {
        if (QString::fromStdString(device.name) == chosen_) return device.id;
    }
    return std::nullopt;
}

QString DeviceMenu::InputName() const {
    return chosen_.isEmpty() ? QString("Sound card") : "Sound card: " + chosen_;
}

void DeviceMenu::LoadSettings() {
    Choose(PelorandSettings().value(kDevice, QString()).toString());
}

void DeviceMenu::SaveSettings() const {
    PelorandSettings().setValue(kDevice, chosen_);
}
