/*
 * Builds a shown 600 x 400 form whose vertical layout stacks a top dock bar, a row of left dock,
 * stretching centre widget and right dock, and a bottom dock bar, then creates tool windows A, B
 * and C with fixed client sizes. Unless false is passed, A and B dock to the top bar and C to the
 * right bar once the form is exposed. Tests call settle after docking changes before they read
 * geometry.
 */
#pragma once
// A form with the four docks of a frame and three tool windows, shared by
// the docking tests.
#include "Dockbar.h"
#include "Docktlwn.h"

#include <QHBoxLayout>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

struct DockTestForm {
    std::unique_ptr<QWidget> form;
    TDockBar* top;
    TDockBar* bottom;
    TDockBar* left;
    TDockBar* right;
    QWidget* centre;
    TToolWindow* a;
    TToolWindow* b;
    TToolWindow* c;

    explicit DockTestForm(bool dockWindows = true) : form(std::make_unique<QWidget>())
    {
        form->setObjectName("Form");
        form->setGeometry(60, 60, 600, 400);
        auto* v = new QVBoxLayout(form.get());
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        top = new TDockBar(form.get(), dpTop);
        top->setObjectName("TopDock");
        bottom = new TDockBar(form.get(), dpBottom);
        bottom->setObjectName("BottomDock");
        left = new TDockBar(form.get(), dpLeft);
        left->setObjectName("LeftDock");
        right = new TDockBar(form.get(), dpRight);
        right->setObjectName("RightDock");
        centre = new QWidget(form.get());
        auto* h = new QHBoxLayout;
        h->setSpacing(0);
        h->addWidget(left);
        h->addWidget(centre, 1);
        h->addWidget(right);
        v->addWidget(top);
        v->addLayout(h, 1);
        v->addWidget(bottom);
        a = make("A", 100, 22);
        b = make("B", 60, 22);
        c = make("C", 80, 30);
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        if (dockWindows) {
            a->setDockedTo(top);
            // B gets position 200 before it docks, so it joins row 0 to the right of A instead of
            // starting at 0.
            b->setDockPos(200);
            b->setDockedTo(top);
            c->setDockedTo(right);
        }
        settle();
    }

    TToolWindow* make(const char* name, int w, int h)
    {
        auto* t = new TToolWindow(form.get(), name);
        t->setCaption(name);
        t->setHideWhenInactive(false);
        t->setClientAreaWidth(w);
        t->setClientAreaHeight(h);
        return t;
    }

    static void settle()
    {
        // Several passes also run events that were posted while earlier ones were being handled.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    // A window's outer rectangle on the screen.
    static QRect screenRect(const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }
};
