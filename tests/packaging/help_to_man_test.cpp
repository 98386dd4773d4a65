// The manual pages are made from the programs' help texts: the layout of a help text and the
// man(7) mark-up it becomes.
#include "help_to_man.h"

#include <gtest/gtest.h>

namespace {

using packaging::helpToMan;
using packaging::ManPage;

ManPage page()
{
    ManPage p;
    p.name = "vantor-x";
    p.section = "1";
    p.summary = "a tool of the day";
    p.source = "Vantor Scoring 0.1";
    p.date = "2026-12-22";
    p.manual = "User Commands";
    return p;
}

TEST(HelpToMan, WholePage)
{
    ManPage p = page();
    p.seeAlso = {"vantor(1)", "socat(1)"};
    const std::string help = "Usage: vantor-x COMMAND [OPTIONS]\n"
                             "Makes event files.\n"
                             "\n"
                             "Commands:\n"
                             "  new FILE [--force]\n"
                             "      Make FILE.\n"
                             "\n"
                             "An existing FILE stays.\n";
    EXPECT_EQ(helpToMan(help, p), ".TH VANTOR\\-X 1 \"2026-12-22\" \"Vantor Scoring 0.1\" \"User "
                                  "Commands\"\n"
                                  ".nh\n"
                                  ".SH NAME\n"
                                  "vantor\\-x \\- a tool of the day\n"
                                  ".SH SYNOPSIS\n"
                                  "\\fBvantor\\-x\\fR \\fICOMMAND\\fR [\\fIOPTIONS\\fR]\n"
                                  ".SH DESCRIPTION\n"
                                  "Makes event files.\n"
                                  ".SH COMMANDS\n"
                                  ".TP\n"
                                  "\\fBnew\\fR \\fIFILE\\fR [\\fB\\-\\-force\\fR]\n"
                                  "Make FILE.\n"
                                  ".PP\n"
                                  "An existing FILE stays.\n"
                                  ".SH SEE ALSO\n"
                                  "\\fBvantor\\fR(1),\n"
                                  "\\fBsocat\\fR(1)\n");
}

TEST(HelpToMan, EachKindOfLine)
{
    const struct
    {
        const char* lines; // under a heading "Things:"
        const char* page;  // what the section holds
    } cases[] = {
        // Entries as the vantor command writes them: the term, its description below.
        {"  timer DEVICE TIME... [--gap MS]\n      Play it.\n",
         ".TP\n\\fBtimer\\fR \\fIDEVICE\\fR \\fITIME\\fR... [\\fB\\-\\-gap\\fR \\fIMS\\fR]\n"
         "Play it.\n"},
        // A term too long for one line goes on over lines that open a bracket.
        {"  print REPORT [--pdf OUT | --text OUT]\n        [--event-name TEXT]\n"
         "      Print one.\n      Or more.\n",
         ".TP\n\\fBprint\\fR \\fIREPORT\\fR [\\fB\\-\\-pdf\\fR \\fIOUT\\fR | \\fB\\-\\-text\\fR "
         "\\fIOUT\\fR] [\\fB\\-\\-event\\-name\\fR \\fITEXT\\fR]\nPrint one.\nOr more.\n"},
        // Entries as Qt writes options: the description beside the term, wrapped below it.
        {"  -h, -?, --help     Displays this help.\n"
         "  --db <PATH>        Use PATH, e.g.\n                     /tmp/a.db.\n",
         ".TP\n\\fB\\-h\\fR, \\fB\\-?\\fR, \\fB\\-\\-help\\fR\nDisplays this help.\n"
         ".TP\n\\fB\\-\\-db\\fR \\fI<PATH>\\fR\nUse PATH, e.g.\\&\n/tmp/a.db.\n"},
        // Alternatives after a comma are names too; a status is a name.
        {"  VANTOR_PORT1, VANTOR_PORT2\n      The devices.\n  0   done\n",
         ".TP\n\\fBVANTOR_PORT1\\fR, \\fBVANTOR_PORT2\\fR\nThe devices.\n.TP\n\\fB0\\fR\ndone\n"},
        // Prose: options get a minus, words keep their hyphen; roff's own characters are
        // escaped; paragraphs are kept apart.
        {"Use --force or -f on new-event.\n.hidden and 'quoted'\nC:\\events\n\nNext.\n",
         "Use \\-\\-force or \\-f on new-event.\n\\&.hidden and 'quoted'\nC:\\eevents\n.PP\n"
         "Next.\n"},
        // Examples are shown as typed, every hyphen a minus; the prose after them is a new
        // paragraph.
        {"Rehearse.\n  $ vantor demo x.db --runs 2\n  $ vantor-scoring --db x.db &\nThen print.\n",
         "Rehearse.\n.PP\n.RS\n.nf\n$ vantor demo x.db \\-\\-runs 2\n"
         "$ vantor\\-scoring \\-\\-db x.db &\n.fi\n.RE\n.PP\nThen print.\n"},
        // Only a line of one or two words and a colon is a heading.
        {"Exit status:\nSent to the big display:\n", ".SH EXIT STATUS\nSent to the big display:\n"},
    };
    const std::string head = helpToMan("Usage: vantor-x\n\nThings:\n", page());
    for (const auto& c : cases) {
        const std::string man =
            helpToMan(std::string("Usage: vantor-x\n\nThings:\n") + c.lines, page());
        ASSERT_EQ(man.compare(0, head.size(), head), 0) << c.lines;
        EXPECT_EQ(man.substr(head.size()), c.page) << c.lines;
    }
}

} // namespace
