#include "core/kestrova_app.h"

#include "platform/platform_services.h"

#include <QLabel>
#include <QVBoxLayout>

namespace core {

KestrovaApp::KestrovaApp(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Kestrova"), this);
    title->setAlignment(Qt::AlignCenter);
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(28);
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    auto* version = new QLabel(platform::Platform::version().version(), this);
    version->setAlignment(Qt::AlignCenter);
    layout->addStretch();
    layout->addWidget(title);
    layout->addWidget(version);
    layout->addStretch();
}

}  // namespace core
