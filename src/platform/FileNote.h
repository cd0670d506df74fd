#pragma once

#include <QList>
#include <QString>

namespace varn::platform {

// A note in this process's chunk folder that names a file the process makes elsewhere (a part
// file in a documents folder), written before that file exists. After a kill the next start knows
// the file as this process's by its note, never by the pattern of its name: a served file or a
// user's own may have the same pattern. The note goes with this object; by then the file was
// deleted, got its final name, or was handed to a saved record, which names it from then on.
class FileNote {
public:
    struct Found {
        QString note;   // the note's own path
        QString target; // the file it names
    };

    FileNote() = default;
    ~FileNote();
    FileNote(FileNote&& other) noexcept;
    FileNote& operator=(FileNote&& other) noexcept;
    FileNote(const FileNote&) = delete;
    FileNote& operator=(const FileNote&) = delete;

    // Writes a note in `folder` naming the absolute path `target`. Throws VarnError.
    static FileNote write(const QString& folder, const QString& target);
    // The complete notes in `folder`; one cut short by a kill names nothing (its file was not
    // made yet).
    static QList<Found> readAll(const QString& folder);
    static bool isNoteName(const QString& fileName);

    const QString& target() const { return m_target; }

private:
    FileNote(QString path, QString target) : m_path(std::move(path)), m_target(std::move(target)) {}
    void drop();

    QString m_path;
    QString m_target;
};

} // namespace varn::platform
