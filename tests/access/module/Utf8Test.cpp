// Texts as the accessibility side counts and hands them on: one rule for what a character is,
// the same count wherever a text's characters are counted, and nothing but well-formed UTF-8
// handed to a screen reader. No GLib, no bus.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "SmallTree.h"
#include "access/contract/AccessChanges.h"
#include "access/contract/AccessTree.h"
#include "access/contract/TextLayout.h"
#include "access/contract/Utf8.h"

namespace {

using namespace platform::access;
using tree_fixture::At;
using tree_fixture::SmallTree;

const std::string kFffd = "\xef\xbf\xbd";

const Node& NodeIn(const Tree& tree, NodeId id) {
    return *TreeIndex(tree).Find(id);
}

// A text, what ValidUtf8 makes of it, and how many characters it has by the one rule.
struct Case {
    const char* what;
    std::string text;
    std::string valid;
    size_t characters;
};
const Case kCases[] = {
    // what                       text                       valid                 characters
    {"well-formed", "4.7 k\u03a9 \u00e9\u0430\U0001F600", "4.7 k\u03a9 \u00e9\u0430\U0001F600", 10},
    {"empty", "", "", 0},
    {"a Latin-1 byte", "caf\xe9", "caf" + kFffd, 4},
    {"a stray continuation",
     "a\x80"
     "b",
     "a" + kFffd + "b", 3},
    {"cut short", "\xe2\x82", kFffd + kFffd, 2},
    {"cut short, then ASCII",
     "\xe2\x82"
     "c",
     kFffd + kFffd + "c", 3},
    {"overlong slash", "\xc0\xaf", kFffd + kFffd, 2},
    {"overlong three bytes", "\xe0\x80\xaf", kFffd + kFffd + kFffd, 3},
    {"a surrogate", "\xed\xa0\x80", kFffd + kFffd + kFffd, 3},
    {"past U+10FFFF", "\xf4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd, 4},
    {"no lead byte at all", "\xf8\xff\xfe", kFffd + kFffd + kFffd, 3},
    {"NUL, which a C string ends at", std::string("a\0b", 3), "a" + kFffd + "b", 3},
    {"the largest", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf", 1},
    {"the replacement itself", kFffd, kFffd, 1},
};

TEST(Utf8, MalformedBytesBecomeOneReplacementEach) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(IsValidUtf8(c.text), c.text == c.valid);
        EXPECT_EQ(ValidUtf8(c.text), c.valid);
        EXPECT_TRUE(IsValidUtf8(ValidUtf8(c.text)));
        EXPECT_EQ(CharacterCount(c.text), c.characters);
        EXPECT_EQ(CharacterCount(c.valid), c.characters);
        EXPECT_EQ(ByteOffsetOf(c.text, c.characters), c.text.size());
    }
}

// The places that count a text's characters agree, on the text as the program has it and as it
// is handed on: the code points the module reads by, and the text changes a reader is told of.
TEST(Utf8, EveryCountAgrees) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CodePoints(c.text).size(), c.characters);
        EXPECT_EQ(CodePoints(c.text), CodePoints(c.valid));
        Tree before = SmallTree();
        Tree after = SmallTree();
        At(after, 3).text = c.text;
        size_t inserted = 0;
        for (const Change& change :
             CompareTrees(before, TreeIndex(before), after, TreeIndex(after))) {
            if (change.kind == ChangeKind::kTextInserted) inserted += change.count;
        }
        EXPECT_EQ(inserted, c.characters);
    }
}

TEST(Utf8, CharactersByOffset) {
    const std::string text = "a\xe9\u03b1\U0001F600";  // a, a malformed byte, alpha, a face
    const struct {
        size_t index;
        size_t byte;
        size_t length;
        char32_t c;
    } cases[] = {
        // index byte length character
        {0, 0, 1, U'a'}, {1, 1, 1, kReplacement}, {2, 2, 2, U'\u03b1'}, {3, 4, 4, U'\U0001F600'},
        {4, 8, 0, 0},  // the end
        {9, 8, 0, 0},  // past it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(ByteOffsetOf(text, c.index), c.byte);
        EXPECT_EQ(CharacterLength(text, c.byte), c.length);
        EXPECT_EQ(CharacterAt(text, c.byte), c.c);
    }
}

TEST(Utf8, EncodesCodePoints) {
    EXPECT_EQ(Utf8Of(U'c'), "c");
    EXPECT_EQ(Utf8Of(0xe9), "\u00e9");
    EXPECT_EQ(Utf8Of(0x20ac), "\u20ac");
    EXPECT_EQ(Utf8Of(0x1F600), "\U0001F600");
    EXPECT_EQ(Utf8Of(0x10FFFF), "\xf4\x8f\xbf\xbf");
    EXPECT_EQ(Utf8Of(0), "");
    EXPECT_EQ(Utf8Of(0xD800), "");
    EXPECT_EQ(Utf8Of(0x110000), "");
}

TEST(Utf8, ATreeHandedOnHoldsOnlyWellFormedStrings) {
    auto good = std::make_shared<const Tree>(SmallTree());
    EXPECT_EQ(WithValidUtf8(good), good) << "a tree already valid is not copied";

    Tree bad = SmallTree();
    bad.application = "Quorell\xff";
    At(bad, 1).name = "Quorell \xe9t\xe9";
    At(bad, 2).description = "R\xe9sultat";
    At(bad, 3).text = "4.7 k\xce";
    At(bad, 3).lines = {{0, 6, {}, {}}};
    At(bad, 4).keyBinding = "<Control>\xe9";
    const auto shared = std::make_shared<const Tree>(bad);
    const auto valid = WithValidUtf8(shared);
    EXPECT_EQ(valid->application, "Quorell" + kFffd);
    EXPECT_EQ(NodeIn(*valid, 1).name, "Quorell " + kFffd + "t" + kFffd);
    EXPECT_EQ(NodeIn(*valid, 2).description, "R" + kFffd + "sultat");
    EXPECT_EQ(NodeIn(*valid, 3).text, "4.7 k" + kFffd);
    EXPECT_EQ(NodeIn(*valid, 4).keyBinding, "<Control>" + kFffd);
    // The lines as the program drew them still fit: a malformed byte was one character before.
    EXPECT_EQ(CharacterCount(NodeIn(*valid, 3).text), 6u);
    EXPECT_EQ(NodeIn(*valid, 3).lines, At(bad, 3).lines);
    EXPECT_EQ(At(bad, 1).name, "Quorell \xe9t\xe9") << "the program's own tree is left alone";
}

TEST(Utf8, TheCheckedTreeIsTheValidOneAndIndexesIt) {
    auto good = std::make_shared<const Tree>(SmallTree());
    EXPECT_EQ(CheckedTree::Check(good)->tree, good) << "a tree already valid is not copied";

    Tree bad = SmallTree();
    At(bad, 3).text = "4.7 k\xce";
    const auto checked = CheckedTree::Check(std::make_shared<const Tree>(bad));
    ASSERT_TRUE(checked->wellFormed) << checked->reason;
    EXPECT_EQ(NodeIn(*checked->tree, 3).text, "4.7 k" + kFffd);
    // What the module finds by id is the copy's node, never the program's malformed one.
    const Node* found = checked->index.Find(3);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found, &NodeIn(*checked->tree, 3));
}

}  // namespace
