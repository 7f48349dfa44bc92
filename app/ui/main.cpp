#include "app/session/browserinfo.h"
#include "app/session/session.h"
#include "app/ui/commandline.h"
#include "app/ui/firstframeexit.h"
#include "app/ui/launchactivation.h"
#include "app/ui/singleinstance.h"
#include "app/ui/startup.h"
#include "app/ui/windowmemory.h"
#include "shared-state/sharedstate.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlExtensionPlugin>
#include <QQuickWindow>

#include <fontconfig/fontconfig.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

Q_IMPORT_QML_PLUGIN(Lumavesper_UiPlugin)
Q_IMPORT_QML_PLUGIN(Lumavesper_SessionPlugin)
Q_IMPORT_QML_PLUGIN(Lumavesper_SkinsPlugin)

int main(int argc, char *argv[])
{
    if (const std::optional<int> status = CommandLine::handle(argc, argv))
        return *status;
    Startup::prepare();
    Startup::leaveOutDepthBuffer();
    // The shared record is read from the keyring while the application object connects to the
    // display and sets up OpenGL, the longest step of start-up. A store slower than that does
    // not hold the window back: the session then reads the record again in the background.
    auto reading = std::make_shared<std::promise<SharedState::Record>>();
    std::future<SharedState::Record> record = reading->get_future();
    std::thread([reading] { reading->set_value(SharedState::load()); }).detach();
    // Meanwhile fontconfig reads its configuration and caches too, which Qt's font database needs
    // first of all.
    std::future<FcBool> fonts = std::async(std::launch::async, &FcInit);
    // And the browser that the first screen names is found.
    BrowserInfo::lookUpAhead();
    QGuiApplication app(argc, argv);
    // A second launch brings the first one's window to the front and ends here.
    SingleInstance instance;
    if (instance.claim() == SingleInstance::Claim::Raised)
        return 0;
    // The GL driver loads while the screens do.
    Startup::startSharedContext();
    fonts.wait();
    Startup::configure(app);
    new LaunchActivation(app); // the application owns it

    constexpr auto startupReadWait = std::chrono::milliseconds(500);
    Session session(record.wait_for(startupReadWait) == std::future_status::ready
                        ? record.get()
                        : SharedState::Record::failedLoad(KeychainStatus::TimedOut));
    const auto engine = Startup::createEngine();
    QQuickWindow *window = Startup::loadMainWindow(*engine, session, true);
    if (!window)
        return 1;
    instance.setWindow(window);
    new WindowMemory(window); // the window owns it
    Startup::releaseFreedMemoryAfterFirstFrame(window);

    quitAfterFirstFrameWhenAsked(window);
    return QGuiApplication::exec();
}
