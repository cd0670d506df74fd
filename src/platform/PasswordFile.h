#pragma once

#include <QString>

namespace varn::platform {

// The database password kept in a file of its own beside the configuration file, readable by
// the user only: where no keyring answers, and what an older build left.
class PasswordFile {
public:
    explicit PasswordFile(const QString& path) : m_path(path) {}

    const QString& path() const { return m_path; }
    bool exists() const;
    // Throws varn::VarnError when the file cannot be read or does not hold a valid password. A
    // file that other users can read is made 0600 when it is the user's; the user is told.
    QString read() const;
    // Writes a new random password exactly once even when two processes create it at the same
    // moment (the second reads the first one's) and returns the password the file holds.
    QString create() const;
    // Removes the file and makes its removal durable; false when it could not be removed.
    bool remove() const;

    // 16 printable ASCII characters, no blank.
    static QString randomPassword();

private:
    QString m_path;
};

} // namespace varn::platform
