// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/iOS/ShellViews.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// Keeps a tree of views linked by plain pointers and has a window drive its root controller
// through appearance and rotation. Removing, destroying or replacing one side of a link clears the
// pointer on the other. A rotation checks the controller's orientation mask, computes the new size
// and the transform between the two orientations, tells the controller, resizes window and root
// view, and then runs the coordinator's completions. The transform functions supply that matrix by
// inverting the old orientation's transform and appending the new one's.
ShellView::~ShellView()
{
    RemoveFromSuperview();
    // Children are not owned, so they outlive this view and only lose their parent pointer, which
    // would otherwise dangle.
    for (ShellView* child : m_Subviews)
        child->m_Superview = nullptr;
}

void ShellView::SetBounds(const ShellSize& bounds)
{
    if (bounds == m_Bounds)
        return;
    m_Bounds = bounds;
    LayoutSubviews();
}

void ShellView::AddSubview(ShellView* view)
{
    if (view == nullptr || view == this)
        return;
    // Detaching first keeps a view in one parent's list at a time; adding a view to its present
    // parent again just moves it to the front.
    view->RemoveFromSuperview();
    view->m_Superview = this;
    m_Subviews.push_back(view);
}

void ShellView::RemoveFromSuperview()
{
    if (m_Superview == nullptr)
        return;
    std::vector<ShellView*>& siblings = m_Superview->m_Subviews;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    m_Superview = nullptr;
}

void ShellView::BringSubviewToFront(ShellView* view)
{
    auto found = std::find(m_Subviews.begin(), m_Subviews.end(), view);
    if (found == m_Subviews.end())
        return;
    m_Subviews.erase(found);
    m_Subviews.push_back(view);
}

void ShellTransitionCoordinator::Complete()
{
    // The list is swapped out before it runs, so a completion that adds another does not disturb
    // the loop; the added one waits for the next call, and none runs twice.
    std::vector<std::function<void()>> completions;
    completions.swap(m_Completions);
    for (const std::function<void()>& completion : completions)
        completion();
}

ShellViewController::~ShellViewController()
{
    // Inside this destructor the disappear calls reach the base versions, as the derived part is
    // already gone.
    if (m_Window != nullptr && m_Window->GetRootViewController() == this)
        m_Window->SetRootViewController(nullptr);
}

void ShellViewController::ViewWillTransitionToSize(const ShellSize& size, ShellTransitionCoordinator* coordinator)
{
    (void)coordinator;
    if (m_View != nullptr)
        m_View->SetBounds(size);
}

ShellWindow::~ShellWindow()
{
    if (m_Root != nullptr)
        m_Root->m_Window = nullptr;
}

void ShellWindow::SetRootViewController(ShellViewController* controller)
{
    if (controller == m_Root)
        return;
    ShellViewController* old = m_Root;
    if (old != nullptr)
    {
        old->ViewWillDisappear();
        // The view is detached only while it still sits in this window; it may have been moved to
        // another parent meanwhile.
        if (old->GetView() != nullptr && old->GetView()->GetSuperview() == this)
            old->GetView()->RemoveFromSuperview();
        old->m_Window = nullptr;
        old->ViewDidDisappear();
    }
    m_Root = controller;
    if (controller == nullptr)
        return;
    // The window is set before the first appear call, so that overrides can already use
    // GetWindow().
    controller->m_Window = this;
    controller->ViewWillAppear();
    if (controller->GetView() != nullptr)
    {
        AddSubview(controller->GetView());
        controller->ViewWillLayoutSubviews();
        controller->GetView()->SetBounds(GetBounds());
        controller->ViewDidLayoutSubviews();
    }
    controller->ViewDidAppear();
}

bool ShellWindow::RotateToDeviceOrientation(int32_t deviceOrientation)
{
    if (m_Root == nullptr || deviceOrientation < 1 || deviceOrientation > 4 || deviceOrientation == m_InterfaceOrientation)
        return false;
    // Bit N stands for orientation N: with the default mask 26 (bits 1, 3 and 4), orientation 3
    // tests 8 and passes, while 2 tests 4 and fails.
    const bool supported = (m_Root->SupportedInterfaceOrientations() & (1u << deviceOrientation)) != 0;
    const bool oldPortrait = m_InterfaceOrientation <= 2;
    const bool newPortrait = deviceOrientation <= 2;
    ShellSize size = GetBounds();
    // Only a change between portrait (1, 2) and landscape (3, 4) swaps the sides: 400 x 800
    // becomes 800 x 400 from 1 to 3 but stays as it is from 3 to 4.
    if (supported && oldPortrait != newPortrait)
        std::swap(size.width, size.height);
    ShellTransitionCoordinator coordinator(TransformBetweenOrientations(m_InterfaceOrientation, deviceOrientation));
    m_Root->ViewWillTransitionToSize(size, &coordinator);
    // The controller has heard of the turn with an unchanged size; the completions it added are
    // dropped with the coordinator.
    if (!supported)
        return false;
    m_InterfaceOrientation = deviceOrientation;
    SetBounds(size);
    if (m_Root->GetView() != nullptr)
    {
        m_Root->ViewWillLayoutSubviews();
        // Does nothing when the base ViewWillTransitionToSize already set this size; it covers
        // overrides that do not call the base.
        m_Root->GetView()->SetBounds(size);
        m_Root->ViewDidLayoutSubviews();
    }
    coordinator.Complete();
    return true;
}

ShellAffineTransform TransformForOrientation(int32_t orientation)
{
    switch (orientation)
    {
    case 2:
        return MakeRotationTransform(180.0f);
    case 3:
        return MakeRotationTransform(90.0f);
    case 4:
        return MakeRotationTransform(-90.0f);
    default:
        return ShellAffineTransform();
    }
}

ShellAffineTransform ConcatTransforms(const ShellAffineTransform& first, const ShellAffineTransform& second)
{
    ShellAffineTransform result;
    // Points are row vectors, so the order matters: a move by 10 followed by a scale of 2 gives tx
    // = 20, the reverse order gives tx = 10.
    result.a = first.a * second.a + first.b * second.c;
    result.b = first.a * second.b + first.b * second.d;
    result.c = first.c * second.a + first.d * second.c;
    result.d = first.c * second.b + first.d * second.d;
    result.tx = first.tx * second.a + first.ty * second.c + second.tx;
    result.ty = first.tx * second.b + first.ty * second.d + second.ty;
    return result;
}

ShellAffineTransform InvertTransform(const ShellAffineTransform& transform)
{
    const float determinant = transform.a * transform.d - transform.b * transform.c;
    if (determinant == 0.0f)
        return ShellAffineTransform();
    ShellAffineTransform result;
    result.a = transform.d / determinant;
    result.b = -transform.b / determinant;
    result.c = -transform.c / determinant;
    result.d = transform.a / determinant;
    // Uses the already inverted a to d: for a scale of 2 with tx = 10, a becomes 0.5 and tx
    // becomes -5, which takes 16 back to 3.
    result.tx = -(transform.tx * result.a + transform.ty * result.c);
    result.ty = -(transform.tx * result.b + transform.ty * result.d);
    return result;
}

ShellAffineTransform TransformBetweenOrientations(int32_t from, int32_t to)
{
    return ConcatTransforms(InvertTransform(TransformForOrientation(from)), TransformForOrientation(to));
}

int32_t ClampOrientation(int32_t orientation)
{
    return orientation <= 4 ? orientation : 1;
}

void ShellAssertionFailure(const std::string& text)
{
    std::fprintf(stderr, "Assertion failed: %s\n", text.c_str());
}
