#pragma once
// The options window's values and the main window's page and views,
// remembered from one start to the next. Every change is written as it
// happens; the first start, a reset and a damaged store all give the start
// values the windows are built with.

#include <QObject>
#include <QTimer>

class QSettings;
class TFMain;
class TFOptions;

namespace tns::app {

class RememberedSettings : public QObject {
    Q_OBJECT
public:
    // settings must outlive this object. The options window must already
    // be wired to the main window, so that restored slider positions reach it.
    RememberedSettings(QSettings& settings, TFMain& main, TFOptions& options, QObject* parent = nullptr);
    ~RememberedSettings() override;

    // True when the store could not be read (damaged or unreadable) and the
    // start values were kept.
    bool fellBack() const { return fellBack_; }

    // Writes what is pending to the store now.
    void flush();

private:
    void restore();
    void restoreOptions();
    void restoreViews();
    void watch();
    void write(const QString& key, const QVariant& value);
    void forgetOptions();

    QSettings& settings_;
    TFMain& main_;
    TFOptions& options_;
    QTimer syncTimer_;
    bool fellBack_ = false;
    bool cleanPending_ = false; // a damaged store is cleared before the first write
};

} // namespace tns::app
