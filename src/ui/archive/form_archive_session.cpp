#include "ui/archive/form_archive_session.h"

#include "archive/reader.h"
#include "core/csv.h"
#include "core/number_text.h"
#include "core/quantities.h"
#include "ui/archive/assessment_panel.h"
#include "ui/archive/session_list_model.h"
#include "ui/export/uxls.h"
#include "ui/live/live_table_model.h"
#include "ui/logger/logger_table_model.h"
#include "ui/stats/form_stat.h"

#include <qcustomplot.h>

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
#include <QVBoxLayout>

#include <cmath>

using namespace tns;

namespace {

// Bottom-axis labels: the time of the row under a tick.
class RowTimeTicker : public QCPAxisTicker {
public:
    explicit RowTimeTicker(std::function<QString(qsizetype)> text) : text_(std::move(text)) {}

protected:
    QString getTickLabel(double tick, const QLocale&, QChar, int) override
    {
        const double row = std::round(tick);
        return row < 0 ? QString() : text_(static_cast<qsizetype>(row));
    }

private:
    std::function<QString(qsizetype)> text_;
};

} // namespace

TFArchiveSession::TFArchiveSession(std::shared_ptr<archive::LoadedSession> session,
                                   std::optional<archive::Location> archive, QWidget* parent)
    : QWidget(parent, Qt::Window),
      session_(std::move(session)),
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

    ChartSession = new QCustomPlot(this);
    ChartSession->setObjectName(QStringLiteral("ChartSession"));
    SeriesSession = ChartSession->addGraph();
    // A month holds close to a million points: the graph's sampling keeps a
    // few per pixel column, and a thin line without smoothing draws them in
    // milliseconds where a wide smoothed one takes seconds.
    SeriesSession->setPen(QPen(Qt::red, 1));
    SeriesSession->setAntialiased(false);
    SeriesSession->setAdaptiveSampling(true);
    ChartSession->xAxis->setTicker(QSharedPointer<QCPAxisTicker>(
        new RowTimeTicker([this](qsizetype r) { return timeText(r); })));
    ChartSession->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    ChartSession->axisRect()->setRangeDrag(Qt::Horizontal);
    ChartSession->axisRect()->setRangeZoom(Qt::Horizontal);

    GridSession = new QTableView(this);
    GridSession->setObjectName(QStringLiteral("GridSession"));
    GridSession->horizontalHeader()->setDefaultSectionSize(61);
    GridSession->verticalHeader()->setDefaultSectionSize(18);
    GridSession->verticalHeader()->setVisible(false);
    GridSession->setEditTriggers(QAbstractItemView::NoEditTriggers);
    if (session_->records)
        GridSession->setModel(new LoggerTableModel(*session_->records, GridSession));
    else
        GridSession->setModel(new LiveTableModel(*session_->values, QLocale(), GridSession));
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

void TFArchiveSession::ComboBoxQuantityChange()
{
    const int column = ComboBoxQuantity->currentData().toInt();
    const LiveStore& store = *session_->values;
    QVector<double> keys, values;
    keys.reserve(store.size());
    values.reserve(store.size());
    double low = 0, high = 1;
    for (qsizetype i = 0; i < store.size(); ++i) {
        const double v = store.at(i).value(column);
        if (std::isnan(v))
            continue; // no dew point at RH 0: a gap, not a zero
        if (keys.isEmpty() || v < low)
            low = keys.isEmpty() ? v : std::min(low, v);
        high = keys.isEmpty() ? v : std::max(high, v);
        keys.push_back(static_cast<double>(i));
        values.push_back(v);
    }
    SeriesSession->setData(keys, values, true);
    ChartSession->xAxis->setRange(0, std::max<double>(1, static_cast<double>(store.size() - 1)));
    const double margin = std::max(1.0, (high - low) * 0.05);
    ChartSession->yAxis->setRange(low - margin, high + margin);
    ChartSession->replot();
}

void TFArchiveSession::ButtonStatClick()
{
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
