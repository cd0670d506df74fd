#pragma once

#include "utils/mobileUtils/Clipboard.h"

#include <QString>
#include <QStringList>

// Stands in for the system clipboard while installed: holds the text as the clipboard would and
// records every call, in order ("clear", "setText URL").
class RecordingClipboard : public varn::ui::Clipboard {
public:
    explicit RecordingClipboard(const QString& held = QString()) : text(held) { install(this); }
    ~RecordingClipboard() override { install(nullptr); }
    void clear() override {
        text.clear();
        calls.append(QStringLiteral("clear"));
    }
    void setText(const QString& value) override {
        text = value;
        calls.append(QStringLiteral("setText ") + value);
    }

    QString text;
    QStringList calls;
};
