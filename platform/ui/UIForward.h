#pragma once
// Forward declarations of the headless UI library, for headers that only pass these types
// around. Layers and animations: animation/; views, controllers and the application: kit/;
// declarative screens: declarative/; the terminal screen: terminal/.

namespace platform {

class CALayer;
class CAGradientLayer;
class CAReplicatorLayer;
class CAAnimation;
class CABasicAnimation;
class CAKeyframeAnimation;
class CAMediaTimingFunction;
class CADisplayLink;
class CATransaction;

class UIResponder;
class UIView;
class UIWindow;
class UILabel;
class UIImage;
class UIImageView;
class UIControl;
class UIButton;
class UIViewController;
class UIAlertController;
class UIActivityViewController;
class UIGestureRecognizer;
class UITapGestureRecognizer;
class UILongPressGestureRecognizer;
class UIPanGestureRecognizer;
class UISwipeGestureRecognizer;
class UIScene;
class UIWindowScene;
class UIScreen;
class UIDevice;
class UIApplication;
class UIFont;
struct UIColor;
class NSAttributedString;
class AVRoutePickerView;
class TerminalScreen;

namespace declarative {
class View;
class Component;
class HostingController;
}  // namespace declarative

}  // namespace platform
