/*
 * Builds the window for one archived session: a quantity chooser, a chart and a table on one tab,
 * the assessment panel on another, and buttons for statistics, Excel and saving to a file. A
 * session whose records or values are already in memory gets in-memory table models; one with
 * neither has its table paged from the reader. The chart is computed here when the values are in
 * memory, and otherwise read from the reader as columns. Reader replies are matched by session id,
 * since the reader is shared by every open window. withValues queues callers until valuesLoaded
 * delivers the values. Saving writes the file from the archive location on a thread of its own,
 * which the destructor waits for.
 */
#include "ui/archive/form_archive_session.h"

#include "archive/reader.h"
#include "core/csv.h"
#include "core/number_text.h"
#include "core/quantities.h"
#include "ui/archive/assessment_panel.h"
#include "ui/archive/session_chart.h"
#include "ui/archive/session_list_model.h"
#include "ui/archive/session_rows_model.h"
#include "ui/common/session_files.h"
#include "ui/export/session_file.h"
#include "ui/export/uxls.h"
#include "ui/tables/live_table_model.h"
#include "ui/tables/logger_table_model.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

using namespace tns;
using namespace tns::ui;

namespace {

// The table's first column with the dates the session's rows were taken on.
class DatedTimeColumn : public QIdentityProxyModel {
public:
    // Wraps a table model so that column 0 shows timeText for each row, with the date. Other
    // columns and roles, and the source's last row, keep the source's own data.
    DatedTimeColumn(std::function<QString(int)> text, QObject* parent)
        : QIdentityProxyModel(parent),
          text_(std::move(text))
    {
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (index.column() == 0 && role == Qt::DisplayRole && index.row() < sourceModel()->rowCount() - 1)
            return text_(index.row());
        return QIdentityProxyModel::data(index, role);
    }

private:
    std::function<QString(int)> text_;
};

} // namespace

FormArchiveSession::FormArchiveSession(std::shared_ptr<archive::LoadedSession> session, archive::Reader* reader,
                                       std::optional<archive::Location> archive, QWidget* parent)
    : QWidget(parent, Qt::Window),
      session_(std::move(session)),
      reader_(reader),
      excelRefs_(std::make_unique<ExcelRefs>()),
      archive_(archive)
{
    const archive::SessionRow& row = session_->row;
    setObjectName(QStringLiteral("FArchiveSession"));
    setWindowTitle(QStringLiteral("Архив: сеанс %1, %2, %3%4")
                       .arg(row.id)
                       .arg(SessionListModel::kindText(row.kind), SessionListModel::momentText(row.start),
                            row.end ? QStringLiteral(" — ") + SessionListModel::momentText(*row.end) : QString()));
    resize(900, 640);

    auto* top = new QHBoxLayout;
    ComboBoxQuantity = new QComboBox(this);
    // Column 0 is left out of the chooser, and each item keeps its column number as data. Item i
    // holds column i + 1, so index ColAir - 1 selects the air column.
    for (int c = 1; c < kColumnCount; ++c)
        ComboBoxQuantity->addItem(tableHeaders()[static_cast<std::size_t>(c)], c);
    ComboBoxQuantity->setCurrentIndex(ColAir - 1);
    ButtonStat = new QPushButton(QStringLiteral("Статистика"), this);
    ButtonExcel = new QPushButton(QStringLiteral("Передать данные в  Excel"), this);
    ButtonSave = new QPushButton(QStringLiteral("Сохранить..."), this);
    top->addWidget(ComboBoxQuantity);
    top->addStretch(1);
    top->addWidget(ButtonStat);
    top->addWidget(ButtonExcel);
    top->addWidget(ButtonSave);
    // The panel gets its own copy of the location, while archive_ keeps the one taken in the
    // initialiser list. Its protocol and print buttons are placed in this window's top row.
    PanelAssessment = new AssessmentPanel(row, std::move(archive), this);
    top->addWidget(PanelAssessment->ButtonProtocol);
    top->addWidget(PanelAssessment->ButtonPrint);

    ChartSession = new SessionChart(this);
    ChartSession->setObjectName(QStringLiteral("ChartSession"));

    GridSession = new QTableView(this);
    GridSession->setObjectName(QStringLiteral("GridSession"));
    GridSession->horizontalHeader()->setDefaultSectionSize(61);
    GridSession->verticalHeader()->setDefaultSectionSize(18);
    GridSession->verticalHeader()->setVisible(false);
    GridSession->setEditTriggers(QAbstractItemView::NoEditTriggers);
    const qint64 id = row.id;
    // Records take the logger model and values take the live model; either is then wrapped for
    // dated times.
    if (session_->records || session_->values) {
        QAbstractItemModel* rows = session_->records
            ? static_cast<QAbstractItemModel*>(new LoggerTableModel(*session_->records, GridSession))
            : new LiveTableModel(*session_->values, QLocale(), GridSession);
        auto* dated = new DatedTimeColumn([this](int row) { return timeText(row); }, GridSession);
        dated->setSourceModel(rows);
        GridSession->setModel(dated);
    } else if (reader_) {
        // Rows are fetched in pages through the reader, and the replies come back via rowsRead.
        auto* rows = new SessionRowsModel(
            row.count, [reader = reader_, id](qint64 from, qint64 count) { reader->readRows(id, from, count); },
            QLocale(), GridSession);
        connect(reader_, &archive::Reader::rowsRead, rows,
                [rows, id](qint64 session, qint64 from, const std::vector<archive::LiveSample>& got) {
                    if (session == id)
                        rows->rowsArrived(from, got);
                });
        connect(reader_, &archive::Reader::columnsRead, ChartSession,
                [chart = ChartSession, id](qint64 session, int ticket, const std::vector<archive::ColumnExtremes>& c) {
                    if (session == id)
                        chart->setColumns(ticket, c);
                });
        // Values already present are kept, and later loads are ignored. The queue is taken out
        // with std::exchange before it runs, so a callback that calls withValues again finds the
        // values and runs directly.
        connect(reader_, &archive::Reader::valuesLoaded, this,
                [this, id](qint64 session, std::shared_ptr<LiveStore> values) {
                    if (session != id || session_->values)
                        return;
                    session_->values = std::move(values);
                    LabelState->setText(QStringLiteral("Записей: %1").arg(session_->values->size()));
                    for (const auto& then : std::exchange(afterValues_, {}))
                        then();
                });
        GridSession->setModel(rows);
        // The table goes where the chart looks: its first row in sight is
        // the first row of the chart's view, once panning and zooming rest
        // a moment (the table's rows would wait behind the chart's).
        auto* follow = new QTimer(this);
        follow->setSingleShot(true);
        follow->setInterval(150);
        connect(ChartSession, &SessionChart::columnsArrived, follow, qOverload<>(&QTimer::start));
        connect(follow, &QTimer::timeout, rows, [this, rows] {
            const auto first = static_cast<qint64>(ChartSession->viewFrom());
            rows->showFrom(first);
            GridSession->scrollTo(rows->index(static_cast<int>(first - rows->offset()), 0),
                                  QAbstractItemView::PositionAtTop);
        });
    }
    GridSession->setColumnWidth(0, session_->records ? 100 : 70);

    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(ChartSession);
    split->addWidget(GridSession);
    split->setSizes({300, 300});

    LabelState = new QLabel(this);
    LabelState->setText(QStringLiteral("Записей: %1; порт %2; прибор %3; компьютер %4")
                            .arg(row.count)
                            .arg(row.port, archive::meterTypeText(row.meterType, row.meterConfig), row.computer));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    PagesSession = new QTabWidget(this);
    PagesSession->addTab(split, QStringLiteral("Измерения"));
    PagesSession->addTab(PanelAssessment, QStringLiteral("Оценка ТНС"));
    layout->addWidget(PagesSession, 1);
    layout->addWidget(LabelState);

    connect(ComboBoxQuantity, &QComboBox::currentIndexChanged, this, &FormArchiveSession::ComboBoxQuantityChange);
    connect(ButtonStat, &QPushButton::clicked, this, &FormArchiveSession::ButtonStatClick);
    connect(ButtonExcel, &QPushButton::clicked, this, &FormArchiveSession::ButtonExcelClick);
    connect(ButtonSave, &QPushButton::clicked, this, [this] { ButtonSaveClick(); });
    // Protocol and notes messages reach the status line whether or not they succeeded; instrument
    // listing shows only its failures.
    const auto say = [this](bool, const QString& text) { LabelState->setText(text); };
    connect(PanelAssessment, &AssessmentPanel::protocolWritten, this, say);
    connect(PanelAssessment, &AssessmentPanel::notesSaved, this, say);
    connect(PanelAssessment, &AssessmentPanel::instrumentsListed, this, [this](bool ok, const QString& text) {
        if (!ok)
            LabelState->setText(text);
    });
    // Sets up the chart once for the quantity chosen initially.
    ComboBoxQuantityChange();
}

FormArchiveSession::~FormArchiveSession()
{
    // The save thread captures this window and posts back to it, so the destructor waits for it to
    // finish.
    if (saveThread_)
        saveThread_->wait();
    delete FStat;
}

// Uses the session's stored time when it is valid: minutes for records, seconds for values.
// Otherwise it takes the record's own text, or the value's time of day without a date. A row out
// of range gives an empty text.
QString FormArchiveSession::timeText(qsizetype row) const
{
    // The moment with its date; the meter's own text where its record holds no real time.
    const auto& times = session_->times;
    if (row >= 0 && row < qsizetype(times.size()) && times[std::size_t(row)].isValid())
        return times[std::size_t(row)].toString(session_->records ? QStringLiteral("dd.MM.yyyy HH:mm")
                                                                  : QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    if (session_->records)
        return row < session_->records->size() ? session_->records->at(row).timeText : QString();
    return row < session_->values->size() ? timeOfDayText(session_->values->at(row).time()) : QString();
}

// Runs then at once when the values are present; with no reader the call is dropped. Only the
// first queued caller asks the reader to load, so two clicks before the values arrive queue two
// callbacks behind a single request.
void FormArchiveSession::withValues(std::function<void()> then)
{
    if (session_->values) {
        then();
        return;
    }
    if (!reader_)
        return;
    afterValues_.push_back(std::move(then));
    if (afterValues_.size() == 1) {
        LabelState->setText(QStringLiteral("Чтение сеанса %1 ...").arg(session_->row.id));
        reader_->loadValues(session_->row.id);
    }
}

void FormArchiveSession::ComboBoxQuantityChange()
{
    const int column = ComboBoxQuantity->currentData().toInt();
    const qint64 id = session_->row.id;
    // When paging through the reader, the source is set only when its row count differs; a change
    // of quantity just refreshes. The read callback takes the combo's current column each time it
    // runs, so one source serves every quantity.
    if (!session_->values && reader_) {
        const qint64 rows = session_->row.count;
        if (ChartSession->rows() != rows)
            ChartSession->setSource(
                rows,
                [this, id, rows](double x0, double x1, int width, int ticket) {
                    reader_->readColumns(id, ComboBoxQuantity->currentData().toInt(), x0, x1, width, rows, ticket);
                },
                [](const archive::ColumnExtremes& c, bool longSpan) {
                    return c.first.local().toString(longSpan ? QStringLiteral("dd.MM.yy HH:mm")
                                                             : QStringLiteral("HH:mm:ss"));
                });
        else
            ChartSession->refresh();
        return;
    }
    if (!session_->values)
        return;
    // Values in memory (a logger session): the same columns, made here.
    auto values = session_->values;
    const qint64 rows = values->size();
    ChartSession->setSource(
        rows,
        [this, values, column, rows](double x0, double x1, int width, int ticket) {
            const archive::ColumnGrid grid(x0, x1, width);
            const qint64 from = std::clamp<qint64>(static_cast<qint64>(x0 - grid.rowsPerColumn), 0, rows);
            const qint64 to = std::clamp<qint64>(static_cast<qint64>(x1 + grid.rowsPerColumn) + 2, 0, rows);
            archive::ColumnGrid raw = grid;
            raw.level = -1; // every row is at hand
            ChartSession->setColumns(
                ticket, archive::columnsOf(raw, from, to, [&](qint64 i) { return values->at(i).value(column); }));
        },
        [this](const archive::ColumnExtremes& c, bool) { return timeText(c.row); });
}

void FormArchiveSession::ButtonStatClick()
{
    // Loads the values first if they are missing, then replays the click.
    if (!session_->values)
        return withValues([this] { ButtonStatClick(); });
    // The statistics window is made once and reused; with no maker, nothing opens.
    if (!FStat) {
        if (!makeStatistics)
            return;
        FStat = makeStatistics(*session_->values);
        FStat->setAttribute(Qt::WA_QuitOnClose, false);
        FStat->setWindowTitle(FStat->windowTitle() + QStringLiteral(" — ") + windowTitle());
    }
    FStat->show();
    FStat->raise();
}

void FormArchiveSession::ButtonExcelClick()
{
    // The values are loaded only when neither the records nor the values are in memory.
    if (!session_->values && !session_->records)
        return withValues([this] { ButtonExcelClick(); });
    ExportContext ctx;
    ctx.parent = this;
    ctx.refs = excelRefs_.get();
    // Records go out as the logger page (index 1) through callbacks reading the records; otherwise
    // the live page (index 0) is exported from the values.
    if (const auto records = session_->records) {
        ctx.pageIndex = 1;
        ctx.logger.rowCount = [records] { return static_cast<int>(records->rowCount()); };
        ctx.logger.cell = [records](int column, int row) { return records->cellText(column, row); };
    } else {
        ctx.pageIndex = 0;
        ctx.live = session_->values.get();
    }
    ExportToExcel(ctx);
}

void FormArchiveSession::ButtonSaveClick(const QString& givenPath)
{
    const archive::SessionRow& row = session_->row;
    const QString workbookFilter = QStringLiteral("Книга Excel (*.xlsx)");
    const QString csvFilter = QStringLiteral("CSV для программ (*.csv)");
    // A path passed in skips the dialog, and the format is then taken from that path.
    QString path = givenPath;
    SessionFileFormat format = SessionFileFormat::Workbook;
    if (path.isEmpty()) {
        const QString name =
            sessionFileName(row.id, QStringLiteral("измерения"), row.start.local().date(), QStringLiteral("xlsx"));
        QString chosen = workbookFilter;
        path = QFileDialog::getSaveFileName(this, QStringLiteral("Сохранить сеанс"),
                                            QDir(lastFolder(QStringLiteral("xlsx"))).filePath(name),
                                            workbookFilter + QStringLiteral(";;") + csvFilter, &chosen);
        if (path.isEmpty())
            return;
        format = chosen == csvFilter ? SessionFileFormat::Csv : SessionFileFormat::Workbook;
        // The name offered ends in .xlsx; with the CSV filter chosen it is a CSV.
        if (format == SessionFileFormat::Csv && path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive)) {
            path.chop(5);
            path += QStringLiteral(".csv");
        }
        format = sessionFileFormat(path, format);
        rememberFolder(format == SessionFileFormat::Csv ? QStringLiteral("csv") : QStringLiteral("xlsx"), path);
    } else {
        format = sessionFileFormat(path, format);
    }
    // The file is written from the archive location, not from memory, so without a location
    // nothing is written.
    if (!archive_) {
        emit fileWritten(false, QStringLiteral("Архив недоступен"));
        return;
    }
    ButtonSave->setEnabled(false);
    LabelState->setText(QStringLiteral("Запись %1 ...").arg(QDir::toNativeSeparators(path)));
    // A month of rows takes a moment to read and format: off the GUI thread.
    QThread* t = QThread::create([this, location = *archive_, row, path, format] {
        const QString error = writeSessionFile(location, row, path, format);
        const bool ok = error.isEmpty();
        const QString text = ok
            ? QStringLiteral("Сохранено: %1").arg(QDir::toNativeSeparators(path))
            : QStringLiteral("Не удалось сохранить %1: %2").arg(QDir::toNativeSeparators(path), error);
        QMetaObject::invokeMethod(
            this,
            [this, ok, text] {
                ButtonSave->setEnabled(true);
                LabelState->setText(text);
                emit fileWritten(ok, text);
            },
            Qt::QueuedConnection);
    });
    connect(t, &QThread::finished, t, &QObject::deleteLater);
    saveThread_ = t;
    t->start();
}
