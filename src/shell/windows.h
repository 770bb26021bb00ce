#pragma once
// The secondary windows the main window toggles. The statistics and options
// windows come from their own folders; until a build has them, a plain
// empty window of the same name stands in so the program still starts.

#include "shell/form_help.h"
#include "shell/form_logo.h"

#include <QWidget>

#if __has_include("stats/form_stat.h")
#include "stats/form_stat.h"
#else
#include "monitor/live_store.h"
class TFStat : public QWidget {
public:
    explicit TFStat(const tns::LiveStore&, QWidget* parent = nullptr) : QWidget(parent, Qt::Window) {}
};
#define TNS_TFSTAT_STANDIN 1
#endif

#if __has_include("settings/form_options.h")
#include "settings/form_options.h"
#else
class TFOptions : public QWidget {
public:
    explicit TFOptions(QWidget* parent = nullptr) : QWidget(parent, Qt::Window) {}
};
#define TNS_TFOPTIONS_STANDIN 1
#endif
