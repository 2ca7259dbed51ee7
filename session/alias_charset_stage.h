// A filter stage behind the decoders: names each page's RIC from the alias book and reads the text
// of a text page in the national variant chosen for its RIC (or for the whole program), so that
// every sink behind it shows and stores the same text. Pages pass unchanged while nothing is set.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "common/alias_book.h"
#include "decoder/page_record.h"

struct PageTextSettings {
    AliasBook aliases;
    // The program-wide variant's code; empty for the text as received.
    std::string charset;
};

class AliasCharsetStage final : public PageSink {
  public:
    explicit AliasCharsetStage(PageSink& next) : next_(next) {}

    // From any thread: the window edits aliases while its worker decodes. A whole new copy is
    // swapped in, so a page is read with one book from start to end and no lock is held there.
    void Set(std::shared_ptr<const PageTextSettings> settings) {
        settings_.store(std::move(settings));
    }
    void Accept(const PageRecord& page) override;
    // A repeat reads as its page did.
    void AcceptRepeat(const PageRecord& copy, const PageRepeat& repeat) override;

  private:
    // The page with its alias and its text in its variant (held in shown_).
    PageRecord Read(const PageRecord& page);

    PageSink& next_;
    std::atomic<std::shared_ptr<const PageTextSettings>> settings_;
    // The UTF-8 text of the page being passed on.
    std::string shown_;
};

// Whether the page's text is characters a variant applies to: a numeric page's brackets are
// digits' signs, not letters.
bool CarriesCharacters(const PageRecord& page);
