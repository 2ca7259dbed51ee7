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
};

// For callers that show no lines.
class NullMessageView final : public MessageView {
  public:
    void AddLine(std::string_view) override {}
    void Clear() override {}
};
