/*
 * Shows a vector of archived session rows as a flat table of kCols columns, making each cell's
 * text only when data() asks for it. setRows swaps in a whole new list with a model reset.
 * updateRow and removeSession find a line by session id with a linear scan, so views are told
 * about that one line instead of resetting. row() is the bounds-checked lookup that data() and
 * outside callers share. The static helpers format moments, session kinds and record spans for the
 * cells and can be used without a model.
 */
#include "ui/archive/session_list_model.h"

#include <array>

namespace tns::ui {

namespace {
// Indexed by Column value in headerData, so the order here must follow the Column enum.
const std::array<QString, SessionListModel::kCols> kHeaders = {
    QStringLiteral("Начало"),     QStringLiteral("Конец"),
    QStringLiteral("Завершение"), QStringLiteral("Время записей прибора"),
    QStringLiteral("Вид"),        QStringLiteral("Записей"),
    QStringLiteral("Порт"),       QStringLiteral("Прибор"),
    QStringLiteral("Компьютер"),  QStringLiteral("№"),
};
} // namespace

QString SessionListModel::momentText(const archive::Moment& m)
{
    return m.local().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

QString SessionListModel::kindText(archive::SessionKind kind)
{
    return kind == archive::SessionKind::Live ? QStringLiteral("текущие") : QStringLiteral("логгер");
}

QString SessionListModel::spanText(const std::optional<archive::RecordSpan>& span)
{
    if (!span)
        return {};
    const QString format = QStringLiteral("dd.MM.yyyy HH:mm");
    const QString first = span->first.toString(format);
    // When the first and last record are equal, one time is shown instead of a range from a moment
    // to itself.
    if (span->first == span->last)
        return first;
    return first + QStringLiteral(" – ") + span->last.toString(format);
}

bool SessionListModel::updateRow(const archive::SessionRow& row)
{
    // Only the first row with this id is replaced; a session that is not listed is left out and
    // reported as false.
    for (std::size_t r = 0; r < rows_.size(); ++r)
        if (rows_[r].id == row.id) {
            rows_[r] = row;
            // The whole line, columns 0 to kCols-1, is reported, since count, end and how it ended
            // can all change together.
            emit dataChanged(index(static_cast<int>(r), 0), index(static_cast<int>(r), kCols - 1));
            return true;
        }
    return false;
}

void SessionListModel::removeSession(qint64 id)
{
    for (std::size_t r = 0; r < rows_.size(); ++r)
        if (rows_[r].id == id) {
            // Bracketing the erase with begin/endRemoveRows lets views drop this one line and keep
            // their state for the others.
            beginRemoveRows(QModelIndex(), static_cast<int>(r), static_cast<int>(r));
            rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(r));
            endRemoveRows();
            return;
        }
}

void SessionListModel::setRows(std::vector<archive::SessionRow> rows)
{
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

const archive::SessionRow* SessionListModel::row(int r) const
{
    // Negative or too-large indices, including the -1 of an invalid index, give nullptr, which
    // data() answers with an empty value.
    return r >= 0 && r < static_cast<int>(rows_.size()) ? &rows_[static_cast<std::size_t>(r)] : nullptr;
}

int SessionListModel::rowCount(const QModelIndex& parent) const
{
    // Flat table: any valid parent means a child of a cell, which has no rows.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int SessionListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kCols;
}

QVariant SessionListModel::data(const QModelIndex& index, int role) const
{
    const archive::SessionRow* r = row(index.row());
    if (!r)
        return {};
    // Checked before the role filter below, so only the count and № columns are right-aligned and
    // every other role still falls through to it.
    if (role == Qt::TextAlignmentRole && (index.column() == ColCount || index.column() == ColId))
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case ColStart: return momentText(r->start);
    case ColEnd: return r->end ? momentText(*r->end) : QString();
    case ColEnded: return archive::endWords(*r);
    case ColRecords: return spanText(r->records);
    case ColKind: return kindText(r->kind);
    case ColCount: return QString::number(r->count);
    case ColPort: return r->port;
    case ColType: return archive::meterTypeText(r->meterType, r->meterConfig);
    case ColComputer: return r->computer;
    case ColId: return QString::number(r->id);
    default: return {};
    }
}

QVariant SessionListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < kCols)
        return kHeaders[static_cast<std::size_t>(section)];
    return QAbstractTableModel::headerData(section, orientation, role);
}

} // namespace tns::ui
