/*
 * Keeps one process-wide list of window agents and picks the one a request is for. The list holds
 * bare pointers it doesn't own, so an agent must be removed before it is destroyed.
 */
#include "app/shell/WindowAgent.h"

#include "engine/text/Text.h"

#include <QApplication>

#include <algorithm>

namespace tarlo {

WindowAgent::WindowAgent() : token(makeUUID()) {}

WindowAgentRegistry& WindowAgentRegistry::shared() {
    static WindowAgentRegistry registry;
    return registry;
}

void WindowAgentRegistry::add(WindowAgent* agent) {
    if (std::find(agents_.begin(), agents_.end(), agent) == agents_.end()) agents_.push_back(agent);
}

void WindowAgentRegistry::remove(WindowAgent* agent) {
    std::erase(agents_, agent);
}

WindowAgent* WindowAgentRegistry::agentFor(const std::optional<std::string>& token) const {
    if (token)
        for (WindowAgent* a : agents_)
            if (a->token == *token) return a;
    // A token that matches no agent ends up here too, rather than returning null.
    QWidget* target = QApplication::activeWindow();
    for (WindowAgent* a : agents_)
        if (target ? a->window == target : a->window.isNull()) return a;
    return agents_.empty() ? nullptr : agents_.front();
}

} // namespace tarlo
