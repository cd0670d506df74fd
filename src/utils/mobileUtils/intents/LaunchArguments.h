#pragma once

#include <QString>
#include <QStringList>

namespace varn::ui {

// What the arguments of a start of `varn` ask for (Qt's own options already removed), checked
// the same way wherever they arrive: on the command line of the start itself, from a second
// start through the hand-over socket, and in the queue editor's URL field (check()). Only the
// first argument counts; the others are ignored.
//
//   (none)          bring the window up
//   --help, -h      print the usage text (a start only; the running app refuses it)
//   an http or https URL with a host, free of blanks and control characters, at most
//   MAX_URL_LENGTH characters
//   anything else   refused with a reason for people, which names what was refused
struct LaunchArguments {
    enum class Kind { None, Url, Help, Refused };

    static constexpr qsizetype MAX_URL_LENGTH = 32768;

    Kind kind = Kind::None;
    QString url;    // Kind::Url
    QString reason; // Kind::Refused

    static LaunchArguments read(const QStringList& arguments);
    // Why `candidate` cannot be downloaded, or empty when it is an acceptable URL.
    static QString check(const QString& candidate);
    // The arguments that go to the running app for this request: the URL alone, or none.
    QStringList forwarded() const;
    // What `varn --help` prints.
    static QString usage();
};

} // namespace varn::ui
