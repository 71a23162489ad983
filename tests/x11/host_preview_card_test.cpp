// The words on the preview card, as the card's labels hold them (the labels
// draw exactly their captions; the preview tests look at where and in which
// colour they are drawn).
#include <gtest/gtest.h>

#include <string>

#include "host/FrmOnizleme.h"
#include "tests/x11/platform_fixture.h"

namespace {

TEST(PreviewCard, TheLabelsHoldTheTitleTheWordsAndTheVersion) {
    platformtest::Server();  // the toolkit measures twips on a display
    FrmÖnizleme& form = TheFrmÖnizleme();
    EXPECT_EQ(form.Design().Caption, "Velmora Ekran Koruyucusu");

    auto onCard = [&](size_t i) { return form.Label1[i].Container() == &form.Picture1; };
    // The title over two lines, each with a part of it.
    EXPECT_FALSE(form.Label1[0].Caption().empty());
    EXPECT_FALSE(form.Label1[1].Caption().empty());
    EXPECT_EQ(form.Label1[0].Caption() + form.Label1[1].Caption(), "Velmora");
    EXPECT_TRUE(onCard(0));
    EXPECT_TRUE(onCard(1));
    // On the hidden form, never seen.
    EXPECT_EQ(form.Label1[2].Caption(), "");
    EXPECT_FALSE(onCard(2));
    EXPECT_EQ(form.Label1[3].Caption(), "Ekran Koruyucu");
    EXPECT_TRUE(onCard(3));
    EXPECT_FALSE(form.Label1[4].Caption().empty()) << "the maker";
    EXPECT_TRUE(onCard(4));
    EXPECT_EQ(form.Label1[5].Caption(), "( Ver.1.0.0.3 )");
    EXPECT_TRUE(onCard(5));
}

}  // namespace
