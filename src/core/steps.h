#pragma once

#include <QList>
#include <QString>

#include <functional>

// How a step of asynchronous work reports its end: an empty error on success.
using Done = std::function<void(const QString& error)>;
// One step: starts its work and calls next once, when the work has ended.
using Step = std::function<void(Done next)>;

// Runs the steps one after another; the first error ends the run. finished gets the
// outcome. While current() says false (a newer run took over), the run ends at its next
// step without a word.
void runSteps(QList<Step> steps, Done finished, std::function<bool()> current = {});
