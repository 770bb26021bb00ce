// The status bar's words for the search's steps and for a port it cannot
// use, letter for letter as the users know them.

#include "ui/common/search_texts.h"

#include <gtest/gtest.h>

namespace tns::ui {
namespace {

using link::OpenResult;
using link::SearchStep;

TEST(SearchTexts, EachStepOfTheSearch)
{
    EXPECT_EQ(searchText(SearchStep::PortPassed), QStringLiteral("Поиск оборудования ..."));
    EXPECT_EQ(searchText(SearchStep::Found), QStringLiteral("Соединение прошло успешно"));
}

TEST(SearchTexts, APortTheSearchCannotUseIsNamedWithItsReason)
{
    struct Case {
        int port;
        OpenResult why;
        const char* text; // empty: the search passes over it without a word
    };
    const Case cases[] = {
        {1, OpenResult::Busy, "COM1: порт занят другой программой"},
        {2, OpenResult::NotTerminal, "COM2: это не последовательный порт"},
        {5, OpenResult::NoPermission, "COM5: нет доступа: нужна группа dialout и новый вход"},
        {8, OpenResult::Failed, "COM8: порт не удаётся открыть"},
        {3, OpenResult::Opened, ""},
        {4, OpenResult::Absent, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(portProblemText(c.port, c.why), QString::fromUtf8(c.text)) << c.port;
}

} // namespace
} // namespace tns::ui
