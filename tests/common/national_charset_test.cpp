// The national variants of the 7-bit code: every mapped character of each variant read as its
// letter and written back, the rest of ASCII left alone, and what a variant cannot send refused.
#include "common/national_charset.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

struct Variant {
    const char* code;
    // The variant's codes in order, and what they read as.
    const char* sent;
    const char* shown;
};

// From the national standards (DIN 66003, SEN 850200 Annex C, NS 4551-1, NF Z 62-010 (1982),
// UNI 0204-70, the Spanish and Portuguese ISO 646 registrations, BS 4730, MSZ 7795.3,
// JUS I.B1.002, KOI-7 N2).
const Variant kVariants[] = {
    {"de", "@[\\]{|}~", "§ÄÖÜäöüß"},
    {"se", "$@[\\]^`{|}~", "¤ÉÄÖÅÜéäöåü"},
    {"fi", "$@[\\]^`{|}~", "¤ÉÄÖÅÜéäöåü"},
    {"dk", "[\\]{|}~", "ÆØÅæøå‾"},
    {"no", "[\\]{|}~", "ÆØÅæøå‾"},
    {"fr", "#@[\\]`{|}~", "£à°ç§µéùè¨"},
    {"it", "#@[\\]`{|}~", "£§°çéùàòèì"},
    {"es", "#@[\\]{|}", "£§¡Ñ¿°ñç"},
    {"pt", "@[\\]{|}~", "§ÃÇÕãçõ°"},
    {"gb", "#~", "£‾"},
    {"hu", "$@[\\]`{|}~", "¤ÁÉÖÜáéöü˝"},
    {"yu", "@[\\]^`{|}~", "ŽŠĐĆČžšđćč"},
    {"ru", "`abcdefghijklmnopqrstuvwxyz{|}~", "ЮАБЦДЕФГХИЙКЛМНОПЯРСТУЖВЬЫЗШЭЩЧ"},
    {"us", "", ""},
};

TEST(NationalCharsetTest, EveryMappedCharacterReadsAsItsLetterAndBack) {
    for (const Variant& v : kVariants) {
        SCOPED_TRACE(v.code);
        const NationalCharset* charset = FindCharset(v.code);
        ASSERT_NE(charset, nullptr);
        EXPECT_EQ(ToUnicode(*charset, v.sent), v.shown);
        EXPECT_EQ(FromUnicode(*charset, v.shown), v.sent);
        const std::string sent = v.sent;
        EXPECT_EQ(charset->pairs.size(), sent.size());
        // One character at a time too, and every other printable ASCII character as itself.
        for (char c = 0x20; c < 0x7F; ++c) {
            const std::string one(1, c);
            const std::string shown = ToUnicode(*charset, one);
            if (sent.find(c) == std::string::npos) {
                EXPECT_EQ(shown, one);
            } else {
                EXPECT_NE(shown, one);
            }
            EXPECT_EQ(FromUnicode(*charset, shown), one);
        }
    }
}

TEST(NationalCharsetTest, EveryVariantIsTestedAndListed) {
    std::set<std::string> tested;
    for (const Variant& v : kVariants) tested.insert(v.code);
    std::set<std::string> listed;
    for (const NationalCharset& charset : NationalCharsets()) {
        listed.insert(std::string(charset.code));
        EXPECT_FALSE(charset.name.empty());
    }
    EXPECT_EQ(listed, tested);
    EXPECT_EQ(CharsetCodes(), "de, dk, es, fi, fr, gb, hu, it, no, pt, ru, se, us, yu");
}

TEST(NationalCharsetTest, UnknownCodesAreNotFound) {
    for (const char* code : {"", "DE", "xx", "de ", "german"}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(FindCharset(code), nullptr);
    }
}

// A letter of another variant, or an ASCII sign the variant gave to a letter, cannot be sent.
TEST(NationalCharsetTest, TextTheVariantCannotSendIsRefused) {
    const NationalCharset& german = *FindCharset("de");
    EXPECT_EQ(FromUnicode(german, "Straße 5"), "Stra~e 5");
    for (const char* text : {"Å", "[", "ß~", "é", "\xC3"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(FromUnicode(german, text), std::nullopt);
    }
    // Control characters and bytes the decoder never makes pass through as they are.
    EXPECT_EQ(ToUnicode(german, std::string("a\r\n\x01[", 5)), "a\r\n\x01Ä");
}

}  // namespace
