#pragma once
// The "Архив" window: the archived sessions, newest first, with a filter by
// date; a session opens in a window of its own; deleting asks first. Every
// read and delete runs on the archive reader's thread.

#include "ui/archive/form_archive_session.h"

#include <QPointer>
#include <QWidget>

#include <functional>

#include <memory>
#include <vector>

class QCheckBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QTimer;
class QTableView;

namespace tns::archive {
class Reader;
class Writer;
struct LoadedSession;
struct SessionRow;
} // namespace tns::archive

namespace tns::ui {

class SessionListModel;

class FormArchive : public QWidget {
    Q_OBJECT
public:
    // The reader must outlive the window; the writer (may be null) tells
    // which sessions this run is still writing.
    FormArchive(tns::archive::Reader& reader, const tns::archive::Writer* writer, QWidget* parent = nullptr);
    ~FormArchive() override;

    // How the session windows opened from now on make their statistics window.
    void setStatisticsWindowMaker(StatisticsWindowMaker make) { makeStatistics_ = std::move(make); }

    QCheckBox* CheckBoxDate = nullptr;
    QDateEdit* DateEditFrom = nullptr;
    QDateEdit* DateEditTo = nullptr;
    QPushButton* ButtonRefresh = nullptr;
    QTableView* GridSessions = nullptr;
    QPushButton* ButtonOpen = nullptr;
    QPushButton* ButtonDelete = nullptr;
    QLabel* LabelState = nullptr;

    void ButtonRefreshClick();
    void ButtonOpenClick();
    void ButtonDeleteClick();

    // Asked before a session is deleted; tests answer it themselves.
    std::function<bool(const QString& question)> confirm;

    tns::ui::SessionListModel* sessions() const { return model_; }
    // How often the rows of sessions still being written are read again.
    void setFollowInterval(int msec);

    // The session windows opened so far and still open.
    std::vector<QWidget*> sessionWindows() const;

signals:
    void listed();
    void opened(QWidget* window);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void listArrived(const std::vector<tns::archive::SessionRow>& rows);
    void sessionArrived(std::shared_ptr<tns::archive::LoadedSession> session);
    void readFailed(const QString& text);
    void followGrowing();
    void selectionChanged();
    qint64 selectedId() const;

    tns::archive::Reader& reader_;
    const tns::archive::Writer* writer_;
    tns::ui::SessionListModel* model_ = nullptr;
    std::vector<QPointer<QWidget>> windows_;
    StatisticsWindowMaker makeStatistics_;
    QTimer* follow_ = nullptr;
    std::vector<qint64> followed_; // written at the last look: read once more after they end
};

} // namespace tns::ui
