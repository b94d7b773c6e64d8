// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/cataloguemodel.h"

namespace kadrix {

// Answers views straight from the catalogue, held by reference, so the catalogue must outlive the
// model. Nothing is cached here. After the lines change, reload() has to run, or views keep their
// old row count.
CatalogueModel::CatalogueModel(const Catalogue& catalogue, QObject* parent)
    : QAbstractTableModel(parent), m_catalogue(catalogue)
{
}

int CatalogueModel::rowCount(const QModelIndex& parent) const
{
    // A table's cells have no children, hence 0 under a valid parent.
    return parent.isValid() ? 0 : m_catalogue.CatalogueCount();
}

int CatalogueModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant CatalogueModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole)
        return {};
    // Grid rows count from 0; catalogue rows from 1.
    const int row = index.row() + 1;
    return index.column() == 0 ? m_catalogue.CatalogueName(row) : m_catalogue.rowValue(row);
}

QVariant CatalogueModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section == 0 ? QStringLiteral("Key") : QStringLiteral("Value");
    return section + 1;
}

int CatalogueNamesModel::columnCount(const QModelIndex& parent) const
{
    // Dropping column 1 is enough: the inherited data() gives names for column 0.
    return parent.isValid() ? 0 : 1;
}

void CatalogueModel::reload()
{
    // The empty reset makes views discard their indexes and ask again.
    beginResetModel();
    endResetModel();
}

} // namespace kadrix
