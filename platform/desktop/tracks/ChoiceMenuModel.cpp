#include "platform/desktop/tracks/ChoiceMenuModel.h"

namespace desktop {

ChoiceMenuModel::ChoiceMenuModel(QObject* parent) : QAbstractListModel(parent) {}

void ChoiceMenuModel::setRows(std::vector<ChoiceRow> rows)
{
    if (rows == rows_) {
        return;
    }
    const auto sameButChecked = [&] {
        if (rows.size() != rows_.size()) {
            return false;
        }
        for (std::size_t index = 0; index < rows.size(); ++index) {
            ChoiceRow before = rows_[index];
            before.checked = rows[index].checked;
            if (!(before == rows[index])) {
                return false;
            }
        }
        return true;
    };
    if (sameButChecked()) {
        rows_ = std::move(rows);
        emit dataChanged(index(0), index(static_cast<int>(rows_.size()) - 1), {CheckedRole});
        return;
    }
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int ChoiceMenuModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant ChoiceMenuModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) {
        return {};
    }
    const ChoiceRow& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case TextRole:
    case Qt::DisplayRole:
        return row.text;
    case SpokenTextRole:
        return row.spokenText.isEmpty() ? row.text : row.spokenText;
    case CheckedRole:
        return row.checked;
    case HeadingRole:
        return row.isHeading();
    case StartsSectionRole:
        return row.startsSection;
    default:
        return {};
    }
}

QHash<int, QByteArray> ChoiceMenuModel::roleNames() const
{
    return {{TextRole, "choiceText"}, {SpokenTextRole, "spokenText"}, {CheckedRole, "isChecked"}, {HeadingRole, "isHeading"},
            {StartsSectionRole, "startsSection"}};
}

int ChoiceMenuModel::currentRow() const
{
    int first = -1;
    for (std::size_t index = 0; index < rows_.size(); ++index) {
        if (rows_[index].checked) {
            return static_cast<int>(index);
        }
        if (first < 0 && !rows_[index].isHeading()) {
            first = static_cast<int>(index);
        }
    }
    return first;
}

void ChoiceMenuModel::pick(int row)
{
    if (row < 0 || row >= static_cast<int>(rows_.size()) || rows_[static_cast<std::size_t>(row)].isHeading()) {
        return;
    }
    if (onPicked) {
        onPicked(rows_[static_cast<std::size_t>(row)]);
    }
}

}  // namespace desktop
