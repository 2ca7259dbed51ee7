// Input > Radio…: the radio's source (an IQ file, an rtl_tcp server or a local dongle), its
// tuning and its channels. OK keeps the settings only when they can be used, and says in the
// dialog what cannot.
#pragma once

#include <QDialog>

#include "app/radio/radio_settings.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QSpinBox;

class RadioDialog final : public QDialog {
    Q_OBJECT

  public:
    explicit RadioDialog(const RadioSettings& settings, QWidget* parent = nullptr);

    // What the controls say now.
    RadioSettings settings() const;
    // Why OK was refused; empty when it was not.
    QString problem() const;

    void accept() override;

  private:
    // Only the chosen source's own fields can be edited.
    void ShowSource();

    QComboBox* source_;
    QLineEdit* iqFile_;
    QComboBox* iqFormat_;
    QLineEdit* rtlTcp_;
    QLineEdit* dongle_;
    QLineEdit* center_;
    QLineEdit* sampleRate_;
    QLineEdit* gain_;
    QSpinBox* ppm_;
    QRadioButton* all_;
    QRadioButton* listed_;
    QComboBox* raster_;
    QPlainTextEdit* channels_;
    QLabel* problem_;
};
