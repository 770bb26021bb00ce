/*
 * Clicks a button once, as soon as it is or becomes enabled. A helper object parented to the
 * button watches for EnabledChange. On the first chance it stops watching, queues the click for a
 * later turn of the event loop, and deletes itself.
 */
#include "ui/common/click_when_enabled.h"

#include <QAbstractButton>
#include <QEvent>
#include <QPointer>
#include <QTimer>

namespace tns::ui {

namespace {

class ClickWhenEnabled final : public QObject {
public:
    // As a child of the button, the helper is destroyed with the button if the button goes first.
    explicit ClickWhenEnabled(QAbstractButton* button) : QObject(button), button_(button)
    {
        button->installEventFilter(this);
        if (button->isEnabled())
            clickSoon();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == button_ && event->type() == QEvent::EnabledChange && button_->isEnabled())
            clickSoon();
        return false;
    }

private:
    void clickSoon()
    {
        // Once only; the click runs after whatever enabled the button has finished.
        button_->removeEventFilter(this);
        // With the button as the timer's context, the click is dropped if the button is destroyed
        // first; enabled is checked again because it may be disabled in the meantime.
        QTimer::singleShot(0, button_, [button = button_] {
            if (button && button->isEnabled())
                button->click();
        });
        // deleteLater rather than delete, since clickSoon can run from inside eventFilter on this
        // object.
        deleteLater();
    }

    QPointer<QAbstractButton> button_;
};

} // namespace

void clickWhenEnabled(QAbstractButton* button)
{
    if (button)
        new ClickWhenEnabled(button);
}

} // namespace tns::ui
