#include "ui/archive/form_archive_session.h"

#include "archive/reader.h"
#include "core/csv.h"
#include "core/number_text.h"
#include "core/quantities.h"
#include "ui/archive/assessment_panel.h"
#include "ui/archive/session_chart.h"
#include "ui/archive/session_list_model.h"
#include "ui/archive/session_rows_model.h"
#include "ui/export/uxls.h"
#include "ui/live/live_table_model.h"
#include "ui/logger/logger_table_model.h"
#include "ui/stats/form_stat.h"

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

using namespace tns;

TFArchiveSession::TFArchiveSession(std::shared_ptr<archive::LoadedSession> session, archive::Reader* reader,
                                   std::optional<archive::Location> archive, QWidget* parent)
    : QWidget(parent, Qt::Window),
      session_(std::move(session)),
      reader_(reader),
      excelRefs_(std::make_unique<ExcelRefs>())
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
    for (int c = 1; c < kColumnCount; ++c)
        ComboBoxQuantity->addItem(tableHeaders()[static_cast<std::size_t>(c)], c);
    ComboBoxQuantity->setCurrentIndex(ColAir - 1);
    ButtonStat = new QPushButton(QStringLiteral("Статистика"), this);
    ButtonExcel = new QPushButton(QStringLiteral("Передать данные в  Excel"), this);
    ButtonCsv = new QPushButton(QStringLiteral("Сохранить CSV"), this);
    top->addWidget(ComboBoxQuantity);
    top->addStretch(1);
    top->addWidget(ButtonStat);
    top->addWidget(ButtonExcel);
    top->addWidget(ButtonCsv);
    PanelAssessment = new TAssessmentPanel(row, std::move(archive), this);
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
    if (session_->records) {
        GridSession->setModel(new LoggerTableModel(*session_->records, GridSession));
    } else if (session_->values) {
        GridSession->setModel(new LiveTableModel(*session_->values, QLocale(), GridSession));
    } else if (reader_) {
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

    connect(ComboBoxQuantity, &QComboBox::currentIndexChanged, this, &TFArchiveSession::ComboBoxQuantityChange);
    connect(ButtonStat, &QPushButton::clicked, this, &TFArchiveSession::ButtonStatClick);
    connect(ButtonExcel, &QPushButton::clicked, this, &TFArchiveSession::ButtonExcelClick);
    connect(ButtonCsv, &QPushButton::clicked, this, [this] { ButtonCsvClick(); });
    const auto say = [this](bool, const QString& text) { LabelState->setText(text); };
    connect(PanelAssessment, &TAssessmentPanel::protocolWritten, this, say);
    connect(PanelAssessment, &TAssessmentPanel::notesSaved, this, say);
    ComboBoxQuantityChange();
}

TFArchiveSession::~TFArchiveSession()
{
    if (csvThread_)
        csvThread_->wait();
    delete FStat;
}

QString TFArchiveSession::timeText(qsizetype row) const
{
    if (session_->records)
        return row < session_->records->size() ? session_->records->at(row).timeText : QString();
    return row < session_->values->size() ? timeOfDayText(session_->values->at(row).time()) : QString();
}

void TFArchiveSession::withValues(std::function<void()> then)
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

void TFArchiveSession::ComboBoxQuantityChange()
{
    const int column = ComboBoxQuantity->currentData().toInt();
    const qint64 id = session_->row.id;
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

void TFArchiveSession::ButtonStatClick()
{
    if (!session_->values)
        return withValues([this] { ButtonStatClick(); });
    if (!FStat) {
        FStat = new TFStat(*session_->values);
        FStat->setAttribute(Qt::WA_QuitOnClose, false);
        FStat->setWindowTitle(FStat->windowTitle() + QStringLiteral(" — ") + windowTitle());
    }
    FStat->show();
    FStat->raise();
}

void TFArchiveSession::ButtonExcelClick()
{
    if (!session_->values && !session_->records)
        return withValues([this] { ButtonExcelClick(); });
    ExportContext ctx;
    ctx.parent = this;
    ctx.refs = excelRefs_.get();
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

void TFArchiveSession::ButtonCsvClick(const QString& givenPath)
{
    QString path = givenPath;
    if (path.isEmpty())
        path = QFileDialog::getSaveFileName(this, QStringLiteral("Сохранить CSV"),
                                            QStringLiteral("session-%1.csv").arg(session_->row.id),
                                            QStringLiteral("CSV (*.csv)"));
    if (path.isEmpty())
        return;
    if (!session_->values && !session_->records)
        return withValues([this, path] { ButtonCsvClick(path); });
    ButtonCsv->setEnabled(false);
    LabelState->setText(QStringLiteral("Запись %1 ...").arg(path));
    // A month of rows takes a moment to format: off the GUI thread.
    auto session = session_;
    QThread* t = QThread::create([this, session, path] {
        QSaveFile file(path);
        bool ok = file.open(QIODevice::WriteOnly);
        if (ok) {
            QByteArray chunk = csvHeaderRow().toUtf8();
            auto put = [&](const QString& row) {
                chunk += row.toUtf8();
                if (chunk.size() > (1 << 20)) {
                    file.write(chunk);
                    chunk.clear();
                }
            };
            if (session->records)
                for (qsizetype i = 0; i < session->records->size(); ++i)
                    put(csvLoggerRow(session->records->at(i)));
            else
                for (qsizetype i = 0; i < session->values->size(); ++i)
                    put(csvLiveRow(session->values->at(i)));
            file.write(chunk);
            ok = file.commit();
        }
        const QString text = ok ? QStringLiteral("Сохранено: %1").arg(path)
                                : QStringLiteral("Не удалось сохранить %1: %2").arg(path, file.errorString());
        QMetaObject::invokeMethod(this, [this, ok, text] {
            ButtonCsv->setEnabled(true);
            LabelState->setText(text);
            emit csvWritten(ok, text);
        }, Qt::QueuedConnection);
    });
    connect(t, &QThread::finished, t, &QObject::deleteLater);
    csvThread_ = t;
    t->start();
}
