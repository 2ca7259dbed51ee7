// The window's ErrorReporter: the modal "Error" box with OK and Cancel. It never blocks its
// caller: the box opens on the GUI thread (queued when the error comes from the capture thread)
// and the program goes on while it is up; which button closes it changes nothing.
#pragma once

#include <QObject>
#include <string_view>

#include "common/error_reporter.h"

class QWidget;

class ErrorBox final : public ErrorReporter {
public:
    // The boxes are centred on, and owned by, parent.
    explicit ErrorBox(QWidget& parent);
    void ReportError(std::string_view text) override;

private:
    QWidget& parent_;
};
