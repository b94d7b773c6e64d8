#include "skinmanager.h"

namespace kadrix {

TsSkinManager::TsSkinManager(QObject* parent) : QObject(parent) {}
TsSkinManager::~TsSkinManager() = default;

void TsSkinManager::setActive(bool on)
{
    // No skin engine yet: switching on finds nothing and the manager stays off.
    if (!on)
        m_active = false;
}

void TsSkinManager::addProvider(TsSkinProvider* provider)
{
    m_providers.append(provider);
}

TsSkinProvider::TsSkinProvider(QWidget* form, QWidget* clientArea, TsSkinManager* manager)
    : QObject(form), m_form(form), m_clientArea(clientArea)
{
    if (manager)
        manager->addProvider(this);
}

} // namespace kadrix
