#pragma once

#include <string>
#include <vector>

namespace packaging {

// What a manual page needs beyond the program's help text.
struct ManPage
{
    std::string name;                 // "vantor"
    std::string section;              // "1"
    std::string summary;              // the one line of NAME: "the command-line companion of ..."
    std::string source;               // the footer: "Vantor Scoring 0.1"
    std::string date;                 // "2026-12-22"
    std::string manual;               // the header: "User Commands"
    std::vector<std::string> seeAlso; // "vantor-scoring(1)"
};

// Turns a help text into a manual page (man(7) mark-up), so that the page says what the
// program's own help says. The help text is read by this layout:
//
//   Usage: PROGRAM ...        the synopsis (the first line)
//   text at column 0          a paragraph; before the first heading, the description
//   Heading:                  a section ("Options:", "Exit status:": one or two words)
//   "  TERM", "  TERM  text"  an entry: a command, an option, a variable, a status
//   deeper-indented text      the description of the entry above it
//   "  $ command"             an example, shown as typed
//   an empty line             ends a paragraph or an entry
std::string helpToMan(const std::string& help, const ManPage& page);

} // namespace packaging
