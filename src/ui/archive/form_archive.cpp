/*
 * Builds the archive window: a date filter, a session table backed by SessionListModel, and
 * buttons to open and delete. Every request goes to the shared Reader, and its answers return as
 * signals connected in the constructor: the list, an opened session, a removal, a failure,
 * refreshed rows and sessions gone. While the window is shown, a timer asks the writer which
 * listed sessions this run is writing and has the reader refresh only those rows. Opened session
 * windows are tracked by QPointer, so windows closed (and deleted on close) drop out, and any
 * still open are deleted with this window.
 */
#include "ui/archive/form_archive.h"

#include "archive/reader.h"
#include "archive/writer.h"
#include "ui/archive/form_archive_session.h"
#include "ui/archive/session_list_model.h"
#include "ui/common/close_on_escape.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include <QVBoxLayout>
#include <algorithm>

using namespace tns;
using namespace tns::ui;

FormArchive::FormArchive(archive::Reader& reader, const archive::Writer* writer, QWidget* parent)
    : QWidget(parent, Qt::Window),
      reader_(reader),
      writer_(writer)
{
    setObjectName(QStringLiteral("FArchive"));
    setWindowTitle(QStringLiteral("Архив"));
    resize(820, 460);

    auto* top = new QHBoxLayout;
    CheckBoxDate = new QCheckBox(QStringLiteral("Начало с"), this);
    // The filter offers the last week up to today, and both date edits stay disabled until the
    // checkbox is on.
    DateEditFrom = new QDateEdit(QDate::currentDate().addDays(-7), this);
    DateEditTo = new QDateEdit(QDate::currentDate(), this);
    for (QDateEdit* e : {DateEditFrom, DateEditTo}) {
        e->setCalendarPopup(true);
        e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        e->setEnabled(false);
    }
    ButtonRefresh = new QPushButton(QStringLiteral("Обновить"), this);
    top->addWidget(CheckBoxDate);
    top->addWidget(DateEditFrom);
    top->addWidget(new QLabel(QStringLiteral("по"), this));
    top->addWidget(DateEditTo);
    top->addStretch(1);
    top->addWidget(ButtonRefresh);

    model_ = new SessionListModel(this);
    GridSessions = new QTableView(this);
    GridSessions->setModel(model_);
    GridSessions->setSelectionBehavior(QAbstractItemView::SelectRows);
    GridSessions->setSelectionMode(QAbstractItemView::SingleSelection);
    GridSessions->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GridSessions->verticalHeader()->setVisible(false);
    GridSessions->verticalHeader()->setDefaultSectionSize(20);
    GridSessions->horizontalHeader()->setStretchLastSection(true);

    auto* bottom = new QHBoxLayout;
    LabelState = new QLabel(this);
    LabelState->setWordWrap(true);
    ButtonOpen = new QPushButton(QStringLiteral("Открыть"), this);
    ButtonDelete = new QPushButton(QStringLiteral("Удалить"), this);
    bottom->addWidget(LabelState, 1);
    bottom->addWidget(ButtonOpen);
    bottom->addWidget(ButtonDelete);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(GridSessions, 1);
    layout->addLayout(bottom);

    // Turning the filter on or off reloads at once. Date changes reload only while the filter is
    // on, so picking dates with the filter off reads nothing.
    connect(CheckBoxDate, &QCheckBox::toggled, this, [this](bool on) {
        DateEditFrom->setEnabled(on);
        DateEditTo->setEnabled(on);
        ButtonRefreshClick();
    });
    for (QDateEdit* e : {DateEditFrom, DateEditTo})
        connect(e, &QDateEdit::dateChanged, this, [this] {
            if (CheckBoxDate->isChecked())
                ButtonRefreshClick();
        });
    connect(ButtonRefresh, &QPushButton::clicked, this, &FormArchive::ButtonRefreshClick);
    connect(ButtonOpen, &QPushButton::clicked, this, &FormArchive::ButtonOpenClick);
    connect(ButtonDelete, &QPushButton::clicked, this, &FormArchive::ButtonDeleteClick);
    connect(GridSessions, &QTableView::doubleClicked, this, &FormArchive::ButtonOpenClick);
    connect(GridSessions->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &FormArchive::selectionChanged);

    connect(&reader_, &archive::Reader::sessionsListed, this, &FormArchive::listArrived);
    connect(&reader_, &archive::Reader::sessionOpened, this, &FormArchive::sessionArrived);
    // After a removal the whole list is asked for again, which also drops the removed row.
    connect(&reader_, &archive::Reader::sessionRemoved, this, [this] {
        LabelState->setText(QStringLiteral("Сеанс удалён"));
        ButtonRefreshClick();
    });
    connect(&reader_, &archive::Reader::failed, this, &FormArchive::readFailed);
    // Sessions this run is writing grow while the list is open: their rows
    // alone are read again, never the whole list.
    follow_ = new QTimer(this);
    // 3000 ms unless setFollowInterval says otherwise; the timer runs only between showEvent and
    // hideEvent.
    follow_->setInterval(3000);
    connect(follow_, &QTimer::timeout, this, &FormArchive::followGrowing);
    connect(&reader_, &archive::Reader::sessionsRefreshed, this, [this](const std::vector<archive::SessionRow>& rows) {
        for (const archive::SessionRow& r : rows)
            model_->updateRow(r);
    });
    // A session that ended holding nothing leaves the archive, and the list.
    connect(&reader_, &archive::Reader::sessionsGone, this, [this](const std::vector<qint64>& ids) {
        // The selected row may be among those removed, so the buttons are set again.
        for (const qint64 id : ids)
            model_->removeSession(id);
        selectionChanged();
    });

    // The default question has No as its default button; tests replace confirm with their own
    // answer.
    confirm = [this](const QString& question) {
        return QMessageBox::question(this, QStringLiteral("Архив"), question, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No)
               == QMessageBox::Yes;
    };
    // Nothing is selected yet, so both buttons start disabled.
    selectionChanged();
}

FormArchive::~FormArchive()
{
    // A QPointer to a window already closed and deleted reads null, and deleting null does
    // nothing, so only open windows are deleted.
    for (const QPointer<QWidget>& w : windows_)
        delete w.data();
}

std::vector<QWidget*> FormArchive::sessionWindows() const
{
    std::vector<QWidget*> open;
    for (const QPointer<QWidget>& w : windows_)
        if (w)
            open.push_back(w.data());
    return open;
}

void FormArchive::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    ButtonRefreshClick();
    follow_->start();
}

void FormArchive::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    follow_->stop();
}

void FormArchive::setFollowInterval(int msec)
{
    follow_->setInterval(msec);
}

// Without a writer nothing is followed. The ids asked for are those followed at the last tick plus
// those growing now, and followed_ then keeps only the ones growing now. For example, session 7 is
// written at tick 1; at tick 2 its listed row has not yet ended and the writer wrote it, so it is
// still followed; once a refresh shows it ended, tick 3 no longer counts it as growing but still
// reads it once more from followed_, and tick 4 leaves it alone.
void FormArchive::followGrowing()
{
    if (!writer_)
        return;
    std::vector<qint64> growing, ask = followed_;
    for (int r = 0; r < model_->rowCount(); ++r) {
        const archive::SessionRow* row = model_->row(r);
        // Also one of this run shown open that has ended since it was listed:
        // its end (or its going, when it held nothing) is shown.
        if (row && (writer_->writesSession(row->id) || (!row->ended && writer_->wroteSession(row->id)))) {
            growing.push_back(row->id);
            if (std::find(ask.begin(), ask.end(), row->id) == ask.end())
                ask.push_back(row->id);
        }
    }
    followed_ = std::move(growing);
    if (!ask.empty())
        reader_.refreshSessions(ask);
}

void FormArchive::ButtonRefreshClick()
{
    archive::SessionFilter filter;
    if (CheckBoxDate->isChecked()) {
        // Whole local days, from the first chosen day to the end of the last.
        filter.fromUtcMs = DateEditFrom->date().startOfDay().toMSecsSinceEpoch();
        filter.toUtcMs = DateEditTo->date().addDays(1).startOfDay().toMSecsSinceEpoch();
    }
    LabelState->setText(QStringLiteral("Чтение архива ..."));
    reader_.listSessions(filter);
}

void FormArchive::listArrived(const std::vector<archive::SessionRow>& rows)
{
    // The selection is restored by id after the rows are replaced; if that session is no longer
    // listed, nothing stays selected.
    const qint64 keep = selectedId();
    model_->setRows(rows);
    GridSessions->resizeColumnsToContents();
    LabelState->setText(rows.empty() ? QStringLiteral("Сеансов нет") : QStringLiteral("Сеансов: %1").arg(rows.size()));
    for (int r = 0; r < model_->rowCount(); ++r)
        if (model_->row(r)->id == keep)
            GridSessions->selectRow(r);
    selectionChanged();
    emit listed();
}

// 0 means no selection, and callers treat an id of 0 as nothing to act on.
qint64 FormArchive::selectedId() const
{
    const QModelIndexList rows = GridSessions->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return 0;
    const archive::SessionRow* r = model_->row(rows.first().row());
    return r ? r->id : 0;
}

void FormArchive::selectionChanged()
{
    const qint64 id = selectedId();
    ButtonOpen->setEnabled(id != 0);
    // A session this run is still writing is not deleted under the writer's feet.
    ButtonDelete->setEnabled(id != 0 && !(writer_ && writer_->writesSession(id)));
}

void FormArchive::ButtonOpenClick()
{
    const qint64 id = selectedId();
    if (id == 0)
        return;
    LabelState->setText(QStringLiteral("Чтение сеанса %1 ...").arg(id));
    reader_.openSession(id);
}

// Each opened session gets a top-level window with no parent, deleted on close and not quitting
// the application when closed. It shares this reader and its location, and takes the statistics
// maker set at this moment.
void FormArchive::sessionArrived(std::shared_ptr<archive::LoadedSession> session)
{
    LabelState->setText(QStringLiteral("Сеанс %1: записей %2").arg(session->row.id).arg(session->row.count));
    auto* w = new FormArchiveSession(std::move(session), &reader_, reader_.location());
    w->makeStatistics = makeStatistics_;
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setAttribute(Qt::WA_QuitOnClose, false);
    closeOnEscape(w);
    windows_.emplace_back(w);
    w->show();
    emit opened(w);
}

void FormArchive::ButtonDeleteClick()
{
    const QModelIndexList rows = GridSessions->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    // The row is copied before the question, since the model may change while the dialog is open.
    const archive::SessionRow r = *model_->row(rows.first().row());
    // The writer is asked again at click time rather than relying on the button's state.
    if (writer_ && writer_->writesSession(r.id))
        return;
    const QString question = QStringLiteral("Удалить из архива сеанс %1 (%2, %3, записей: %4)?\n"
                                            "Удалённый сеанс восстановить нельзя.")
                                 .arg(r.id)
                                 .arg(SessionListModel::kindText(r.kind), SessionListModel::momentText(r.start))
                                 .arg(r.count);
    // Without a confirm function nothing is deleted. The list reloads only when the reader reports
    // the removal.
    if (!confirm || !confirm(question))
        return;
    LabelState->setText(QStringLiteral("Удаление сеанса %1 ...").arg(r.id));
    reader_.removeSession(r.id);
}

void FormArchive::readFailed(const QString& text)
{
    LabelState->setText(text);
}
