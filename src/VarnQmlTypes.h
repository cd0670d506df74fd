#pragma once

#include "utils/db/vo/TableListModel.h"
#include "utils/mobileUtils/view/ShowAlert.h"
#include "vo/orvaneVARNConstants.h"
#include "vo/orvaneVo.h"

#include <QJSEngine>
#include <QQmlEngine>

// The QML names of classes that live in libraries without QML: the texts and the shared state
// are singletons of the module `Varn`, so every screen reads captions as Texts.START_BTN_LABEL
// and the table lists as OrvaneVo.dbdata. Declared here, registered by the module itself.
namespace varn::ui {

// One texts object per engine; the texts are constants, so engines can never disagree.
struct TextsForeign {
    Q_GADGET
    QML_FOREIGN(varn::vo::orvaneVARNConstants)
    QML_NAMED_ELEMENT(Texts)
    QML_SINGLETON
};

// The process's one shared state, which outlives the engines: the engine must not delete it.
struct OrvaneVoForeign {
    Q_GADGET
    QML_FOREIGN(varn::vo::orvaneVo)
    QML_NAMED_ELEMENT(OrvaneVo)
    QML_SINGLETON

public:
    static varn::vo::orvaneVo* create(QQmlEngine*, QJSEngine*) {
        auto* state = &varn::vo::orvaneVo::instance();
        QJSEngine::setObjectOwnership(state, QJSEngine::CppOwnership);
        return state;
    }
};

// The process's one alert service, whether C++ or QML asks first. A foreign registration, so
// that the engine calls create() instead of constructing a second object (Qt 6.4 prefers the
// default constructor of a class registered directly).
struct ShowAlertForeign {
    Q_GADGET
    QML_FOREIGN(varn::ui::ShowAlert)
    QML_NAMED_ELEMENT(ShowAlert)
    QML_SINGLETON

public:
    static varn::ui::ShowAlert* create(QQmlEngine* engine, QJSEngine* scriptEngine) {
        return varn::ui::ShowAlert::create(engine, scriptEngine);
    }
};

// The type of OrvaneVo's table lists; QML binds views to them but never makes one.
struct TableListModelForeign {
    Q_GADGET
    QML_FOREIGN(varn::db::TableListModel)
    QML_NAMED_ELEMENT(TableListModel)
    QML_UNCREATABLE("The table lists belong to the database layer")
};

} // namespace varn::ui
