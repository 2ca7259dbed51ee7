// Where decoded pages and trace lines go: the window's text view, or stdout in the command-line
// tool.
#pragma once

#include <string_view>

class MessageView {
  public:
    virtual ~MessageView() = default;
    // Appends one line; never fails, even when the view is full.
    virtual void AddLine(std::string_view text) = 0;
    virtual void Clear() = 0;
    // A line on a background colour ("#rrggbb"): a page an alert rule highlights. A view without
    // colours shows it as any line.
    virtual void AddMarkedLine(std::string_view text, std::string_view /*background*/) {
        AddLine(text);
    }
};

// For callers that show no lines.
class NullMessageView final : public MessageView {
  public:
    void AddLine(std::string_view) override {}
    void Clear() override {}
};
