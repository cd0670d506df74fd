#pragma once

#include "utils/mobileUtils/Intents.h"

#include <QStringList>

// Stands in for the system while installed: records the files it was asked to show or install,
// as the intent addresses the system would receive.
class RecordingIntents : public varn::ui::Intents {
public:
    RecordingIntents() { install(this); }
    ~RecordingIntents() override { install(nullptr); }
    void viewFile(const QString& nativePath) override { uris.append(viewFileUri(nativePath)); }
    bool installPackage(const QString& nativePath) override {
        uris.append(installPackageUri(nativePath));
        return true;
    }

    QStringList uris;
};
