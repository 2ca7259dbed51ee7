// Input > Device: the recording devices of the wave-input layer by name, and the default device.
// The choice is kept by name, as a device's place in the layer's list changes when devices come
// and go; the list is read again each time the menu opens.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "sources/wavein.h"

class QActionGroup;
class QMenu;

class DeviceMenu final : public QObject {
    Q_OBJECT

  public:
    // Adds "&Device" at the end of inputMenu.
    DeviceMenu(QMenu& inputMenu, wavein::WaveIn& driver);

    // The chosen device's name; empty for the default device.
    const QString& chosen() const { return chosen_; }
    void Choose(const QString& name);
    // Asks the layer for its devices again (done each time the menu opens, not before: the first
    // question probes every device).
    void Refresh();
    // The layer's id of the chosen device now; nothing when it is not present.
    std::optional<std::uint32_t> ChosenId();
    // What the status bar calls the input.
    QString InputName() const;
    // The choice of the last session (none stored: the default device), and this one's.
    void LoadSettings();
    void SaveSettings() const;

    QMenu* Device1;

  signals:
    void chosenChanged(const QString& name);

  private:
    void Rebuild();

    wavein::WaveIn& driver_;
    std::vector<wavein::DeviceInfo> devices_;
    QActionGroup* group_;
    QString chosen_;
};
