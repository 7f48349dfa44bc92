#pragma once

#include "bench/eventloop.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

// What measure(pid) finds in program settleMs after its start; a default Result when the
// program did not start or did not stay up. The program is ended either way.
template<typename Result, typename Measure>
Result settled(const QString &program, const QProcessEnvironment &environment, int settleMs,
               Measure measure)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, {});
    if (!process.waitForStarted(10000))
        return {};
    spin(settleMs);
    const Result result =
        process.state() == QProcess::Running ? measure(process.processId()) : Result{};
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
    return result;
}
